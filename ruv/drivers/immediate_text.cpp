/*
 * Immediate texts of the screen drivers: the text elements run at once
 * through a driver's element table on a fresh traversal state, nothing
 * stored.
 */
#include "ruv/drivers/xdrivers.h"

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
