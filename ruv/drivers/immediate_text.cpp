/*
 * What the screen drivers share besides their windows: immediate texts,
 * the text elements run at once through a driver's element table on a
 * fresh traversal state, and saving and printing a workstation's picture.
 */
#include "ruv/drivers/xdrivers.h"

#include <cstring>

#include "ruv/drivers/gl_color.h"
#include "ruv/drivers/ps_vector.h"

// Runs the view and the text attributes through the table before the text itself, so that the text
// element finds them already set in ctx. A null text is drawn as an empty string.
void ruv_immediate_text_elements(RuvTraversalContext *ctx, const RuvElementTable *table,
                                 int slot, int view, double x, double y, double z,
                                 const char *text, int color, double height, int halign,
                                 int valign)
{
    RuvIntData view_data = {view}, color_data = {color};
    RuvFloatData height_data = {static_cast<float>(height)};
    RuvInt2Data align = {halign, valign};
    char *string = const_cast<char *>(text ? text : "");
    table->fn[RUV_EL_VIEW_INDEX](ctx, &view_data);
    table->fn[RUV_EL_TEXT_COLOR](ctx, &color_data);
    // Plain text has its own height and alignment elements and lies at z 0, whatever z was passed;
    // the annotation slots below share another pair and hand z on.
    if (slot == RUV_SLOT_IMMEDIATE_TEXT) {
        table->fn[RUV_EL_CHAR_HEIGHT](ctx, &height_data);
        table->fn[RUV_EL_TEXT_ALIGN](ctx, &align);
        RuvTextData t = {static_cast<float>(x), static_cast<float>(y), 0, string};
        table->fn[RUV_EL_TEXT](ctx, &t);
        return;
    }
    table->fn[RUV_EL_ANNOT_HEIGHT](ctx, &height_data);
    table->fn[RUV_EL_ANNOT_ALIGN](ctx, &align);
    RuvAnnotTextData a = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                          0, 0, 0, string};
    table->fn[slot == RUV_SLOT_IMMEDIATE_ANNOT_TEXT3 ? RUV_EL_ANNOT_TEXT3 : RUV_EL_ANNOT_TEXT](
        ctx, &a);
}


namespace {

bool is_format(const char *format, const char *name)
{
    // A null format matches no name, so saving and printing both answer it with
    // RUV_UNKNOWN_FORMAT.
    return format && std::strcmp(format, name) == 0;
}

bool raster_format(const char *format)
{
    return is_format(format, "ps") || is_format(format, "tif") || is_format(format, "rgb") ||
           is_format(format, "ppm");
}

}  // namespace

int ruv_screen_save_image(int ws, const char *name, const char *format, const char *banner,
                          RuvPictureFn picture)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    // Vector output is written from the workstation and its colour table; picture is not called,
    // so no pixels are needed.
    if (is_format(format, "vps")) {
        const RuvGLColorTable *t = ruvgl_color_table(ws);
        return ps_write_vector(ws, name, banner, t->red, t->green, t->blue);
    }
    // Checked before picture is called, so that an unknown name costs no drawing.
    if (!raster_format(format))
        return RUV_UNKNOWN_FORMAT;
    RuvImageInfo info{};
    int bottom_up = 0;
    std::vector<unsigned char> pixels = picture(ws, &info, &bottom_up);
    // An empty vector is how picture reports that it could not draw; no file is written then.
    if (pixels.empty())
        return -1;
    return ruv_write_image(format, name, banner, pixels.data(), bottom_up, &info, nullptr);
}

// The outcome is returned and also stored in result when that is not null. The two differ for a
// closed workstation: result gets -1, the return value is the code of wsl_is_closed.
int ruv_screen_print_image(int ws, const char *printer, const char *format, const char *banner,
                           int *result, RuvPictureFn picture)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0) {
        if (result)
            *result = -1;
        return closed;
    }
    // Stays the answer unless the format is vps or ps: tif, rgb and ppm can be saved but not
    // printed.
    int r = RUV_UNKNOWN_FORMAT;
    if (is_format(format, "vps")) {
        const RuvGLColorTable *t = ruvgl_color_table(ws);
        r = ps_print_vector(ws, printer, banner, t->red, t->green, t->blue);
    } else if (is_format(format, "ps")) {
        RuvImageInfo info{};
        int bottom_up = 0;
        std::vector<unsigned char> pixels = picture(ws, &info, &bottom_up);
        r = pixels.empty() ? -1
                           : ps_print_image(printer, banner, pixels.data(), bottom_up, &info, nullptr);
    }
    if (result)
        *result = r;
    return r;
}
