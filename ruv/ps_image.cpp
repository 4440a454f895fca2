// Raster PostScript: one page imaging the picture as RGB hex data, with a
// colorimage test and a gray fallback, into a file or a print job.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/safe_file.h"
#include "ruv/image_io.h"
#include "ruv/ruv_image.h"

namespace {

// The procedure ImPsImage and its set-up.  The picture keeps its aspect
// inside an 8-inch square whose lower left corner is 0.25 inch from the
// left and 1.5 inches from the bottom of the page, centred in it.
const char *const ps_image_prolog[] = {
    "%%Orientation:   Portrait",
    "%%PageOrder:     Ascend",
    "%%Pages:         1",
    "%%BeginComments",
    "%%EndComments",
    "%%BeginProlog",
    "",
    "/inch   { 72 mul } bind def",
    "/Times-Bold findfont 24 scalefont setfont",
    "/center { dup stringwidth pop",
    "2 div 0 exch sub 0 rmoveto show } def",
    "",
    "%  PROC",
    "%\tImPsImage",
    "%",
    "%  DESCRIPTION",
    "%\tRGB hex image data is read from the current file.  If the PostScript",
    "%\tdevice can handle color, the RGB image is imaged as is.  If not, the",
    "%\tRGB pixels are converted to grayscale using the NTSC Y equation and",
    "%\timaged.",
    "",
    "/ImPsImage",
    "{",
    "\t/buffer     ImPsImageW 3 mul string def",
    "\t/graybuffer ImPsImageW string       def",
    "",
    "\t% Fit the picture into the 8-inch square, keeping its aspect.",
    "\tImPsImageW ImPsImageH ge",
    "\t\t{ 576 dup ImPsImageH mul ImPsImageW div }",
    "\t\t{ 576 ImPsImageW mul ImPsImageH div 576 }",
    "\tifelse",
    "\t/ImPsImageSY exch def",
    "\t/ImPsImageSX exch def",
    "\t18 576 ImPsImageSX sub 2 div add",
    "\t108 576 ImPsImageSY sub 2 div add translate",
    "\tImPsImageSX ImPsImageSY scale",
    "",
    "\tImPsImageW ImPsImageH 8",
    "\t[ ImPsImageW   0",
    "\t  0            ImPsImageH neg",
    "\t  0            ImPsImageH ]",
    "",
    "\t% Determine if the PostScript device can handle color by checking if",
    "\t% the colorimage operator is defined.",
    "\tsystemdict /colorimage known",
    "\t{",
    "\t\t{",
    "\t\t\tcurrentfile buffer readhexstring pop",
    "\t\t} false 3",
    "\t\tcolorimage",
    "\t}",
    "\t{",
    "\t\t% The PostScript device cannot do color.  Convert to grayscale.",
    "\t\t{",
    "\t\t\t% Get the RGB data",
    "\t\t\tcurrentfile buffer readhexstring pop pop",
    "",
    "\t\t\t% For each pixel...",
    "\t\t\t0 1 ImPsImageW 1 sub",
    "\t\t\t{",
    "\t\t\t\t% Compute gray value and store in graybuffer",
    "\t\t\t\tgraybuffer exch",
    "\t\t\t\tdup 3 mul dup 1 add dup 1 add",
    "\t\t\t\t     buffer exch get 0.114 mul",
    "\t\t\t\texch buffer exch get 0.587 mul add",
    "\t\t\t\texch buffer exch get 0.299 mul add",
    "\t\t\t\tcvi",
    "\t\t\t\tput",
    "\t\t\t} for",
    "\t\t\tgraybuffer",
    "\t\t}",
    "\t\timage",
    "\t} ifelse",
    "\tshowpage",
    "} bind def",
    "",
    "%%EndProlog",
    "%%Page:  1 1",
    "",
};

// Follows the hex data; its first line closes the %%BeginData that write_document puts before the
// image.
const char *const ps_image_trailer_lines[] = {
    "%%EndData",
    "%%PageTrailer",
    "%%Trailer",
    "%%EOF",
};

enum {
    PS_PIXELS_PER_LINE = 12,  // 72 hex digits and a newline per data line
    PS_LINE_BYTES = 73,
    PS_FLUSH_AT = 64 * 1024,
};

// Output of one document: bytes collect in a buffer that goes out in large
// writes.
struct PsOut {
    int fd;
    std::string buf;
    bool broken_pipe = false;  // a write met a command that stopped reading

    // The reserve covers the limit plus the line that crosses it, so adding data lines does not
    // reallocate the buffer.
    explicit PsOut(int f) : fd(f) { buf.reserve(PS_FLUSH_AT + 2 * PS_LINE_BYTES); }
    bool flush() {
        if (buf.empty()) return true;
        int r = ps_write_all(fd, buf.data(), buf.size());
        // errno is still that of the failed write here, so it is read before anything else can
        // change it. EPIPE arrives as an error because SIGPIPE is ignored while a print job runs.
        if (r != 0 && errno == EPIPE) broken_pipe = true;
        // Emptied after a failure too: the bytes are not tried again, so a caller must stop at the
        // first false.
        buf.clear();
        return r == 0;
    }
    // True may mean only that the text is buffered; an error in writing it then shows at a later
    // flush.
    bool put(const std::string &s) {
        buf += s;
        return buf.size() < PS_FLUSH_AT || flush();
    }
};

// fmt must hold exactly one conversion, for a long long. A result longer than 127 characters is
// cut.
std::string format_int(const char *fmt, long long v) {
    char line[128];
    std::snprintf(line, sizeof line, fmt, v);
    return line;
}

// Writes the document; 0, -2 (header or data) or -3 (last line, trailer).
int write_document(PsOut &out, const char *banner, const unsigned char *pixels, int bottom_up,
                   const RuvImageInfo *info, const RuvXColor *cmap) {
    const int w = info->width, h = info->height;
    const bool has_banner = banner && banner[0];

    std::string s = ps_document_head();
    for (const char *line : ps_image_prolog) {
        s += line;
        s += '\n';
    }
    // The text goes through snprintf, so each percent sign meant for the document is doubled; the
    // four before BeginData below come out as two.
    s += format_int("/ImPsImageW\t%lld def\t\t\t%% Width in pixels\n", w);
    s += format_int("/ImPsImageH\t%lld def\t\t\t%% Height in pixels\n", h);
    // Pixels are divided by 12, rounding up, and the command lines are added: 100 x 50 gives 5011
    // / 12 = 417, so 418 without a banner and 420 with one. The product is taken in long long
    // because w * h may not fit an int.
    s += format_int("%%%%BeginData  %lld Hex Lines\n",
                    ((long long)w * h + PS_PIXELS_PER_LINE - 1) / PS_PIXELS_PER_LINE +
                        (has_banner ? 3 : 1));
    if (has_banner) {
        // Unescaped, a parenthesis or backslash in the banner could end or alter the PostScript
        // string. Both copies are centred on x = 4.25 inches, the middle of the picture square,
        // one below it and one at its top edge.
        std::string text = ps_escape_string(banner);
        s += "4.25 inch 1.25 inch moveto (" + text + ") center\n";
        s += "4.25 inch 9.50 inch moveto (" + text + ") center\n";
    }
    // Must be the last command before the data: the procedure reads hex digits from the current
    // file, starting right after its own name. The banner comes earlier because the procedure
    // changes the coordinate system and ends the page.
    s += "ImPsImage\n";
    if (!out.put(s)) return -2;

    static const char hex[] = "0123456789abcdef";
    RuvPictureRows rows;
    ruv_picture_rows_init(&rows, pixels, bottom_up, info, cmap);
    std::vector<unsigned char> r(w), g(w), b(w);
    char line[PS_LINE_BYTES];
    line[PS_LINE_BYTES - 1] = '\n';
    // Carried over from row to row, so data lines break every 12 pixels whatever the picture's
    // width. It grows by 6 up to 72, so no pixel is split between lines.
    int digits = 0;
    for (int k = 0; k < h; k++) {
        ruv_picture_row_rgb(&rows, k, r.data(), g.data(), b.data());
        for (int i = 0; i < w; i++) {
            char *d = line + digits;
            d[0] = hex[r[i] >> 4];
            d[1] = hex[r[i] & 15];
            d[2] = hex[g[i] >> 4];
            d[3] = hex[g[i] & 15];
            d[4] = hex[b[i] >> 4];
            d[5] = hex[b[i] & 15];
            digits += 6;
            if (digits == PS_LINE_BYTES - 1) {
                out.buf.append(line, PS_LINE_BYTES);
                digits = 0;
                if (out.buf.size() >= PS_FLUSH_AT && !out.flush()) return -2;
            }
        }
    }
    // What is left of a partly filled line: 5000 pixels fill 416 lines and leave 8 pixels, or 48
    // digits.
    out.buf.append(line, digits);
    out.buf += '\n';
    for (const char *t : ps_image_trailer_lines) {
        out.buf += t;
        out.buf += '\n';
    }
    // A document that never reached the flush limit is written whole here, so a failure on even
    // its first byte gives -3, not -2.
    return out.flush() ? 0 : -3;
}

}  // namespace

// Builds the opening comment lines of a document. The user name stays empty when the account
// cannot be looked up.
std::string ps_document_head() {
    std::string user;
    struct passwd pw, *found = nullptr;
    std::vector<char> pwbuf(16384);
    // A user without an entry gives 0 with found null, so both are tested. The name lies in pwbuf
    // and is copied out while that lives.
    if (getpwuid_r(getuid(), &pw, pwbuf.data(), pwbuf.size(), &found) == 0 && found)
        user = found->pw_name;
    char date[64] = "";
    time_t now = time(nullptr);
    // ctime_r ends its text with a newline, which also ends the CreationDate line below; the
    // fallback keeps that newline, or the title would run into the same line.
    if (!ctime_r(&now, date)) std::strcpy(date, "\n");

    std::string s = "%!PS-Adobe-3.0\n%%Creator:       korvex\n";
    s += "%%For:           " + user + "\n";
    s += std::string("%%CreationDate:  ") + date;
    s += "%%Title:         korvex.ps\n";
    s += "%%BoundingBox:   0 0 612 792\n";
    return s;
}

// Makes text fit for a PostScript string in parentheses: a(b) becomes a\(b\), and the byte 0xE9
// becomes \351. Null gives an empty string.
std::string ps_escape_string(const char *text) {
    std::string s;
    // Read as unsigned, since a negative char would pass for a control character and print as a
    // long octal number.
    for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p; p++) {
        if (*p == '\\' || *p == '(' || *p == ')') {
            s += '\\';
            s += (char)*p;
        } else if (*p < 0x20 || *p >= 0x7f) {
            char oct[8];
            // Padded to three digits, the most an octal escape takes, so a digit that follows in
            // the text is not read as part of it.
            std::snprintf(oct, sizeof oct, "\\%03o", *p);
            s += oct;
        } else {
            s += (char)*p;
        }
    }
    return s;
}

// Returns -1 when the picture cannot be read or the file cannot be opened, -2 for a failure in the
// header or data or a lack of memory, and -3 when the last write or the commit fails.
int ps_write_image(const char *name, const char *banner, const unsigned char *pixels,
                   int bottom_up, const RuvImageInfo *info, const RuvXColor *cmap) {
    if (!ruv_image_readable(pixels, info, cmap)) return -1;
    std::string path = ruv_image_file_name(name, ".ps");
    SafeFile file;
    if (safe_open(&file, path.c_str(), 0644) != 0) return -1;
    try {
        PsOut out(file.fd);
        int rc = write_document(out, banner, pixels, bottom_up, info, cmap);
        if (rc != 0) return rc;  // the new file is dropped with file
        return safe_commit(&file) == 0 ? 0 : -3;
    } catch (const std::bad_alloc &) {
        return -2;
    }
}

// Sends the same document to a print command. Besides the codes of write_document it returns -1
// when the job cannot start and -4 when the command stops reading or does not end with status 0.
int ps_print_image(const char *printer, const char *banner, const unsigned char *pixels,
                   int bottom_up, const RuvImageInfo *info, const RuvXColor *cmap) {
    if (!ruv_image_readable(pixels, info, cmap)) return -1;
    int fd = ps_open_print_pipe(printer);
    if (fd < 0) return -1;
    int rc;
    bool broken = false;
    // Running out of memory is caught here so that control still reaches ps_finish_print. Skipping
    // that call would leave the job marked active, refusing every later one, and SIGPIPE ignored.
    try {
        PsOut out(fd);
        rc = write_document(out, banner, pixels, bottom_up, info, cmap);
        broken = out.broken_pipe;
    } catch (const std::bad_alloc &) {
        rc = -2;
    }
    // Closes the pipe, which ends the command's input, and waits for it to exit, so this call
    // blocks until the command is done.
    int finished = ps_finish_print(fd);
    // Tested before rc, because a broken pipe also makes write_document return -2 or -3, and the
    // command is what failed.
    if (broken) return -4;
    if (rc != 0) return rc;
    return finished == 0 ? 0 : -4;
}
