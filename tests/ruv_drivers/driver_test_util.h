// Helpers of the file-driver tests: Ruv opened with the STL and vector
// PostScript drivers alone, structures built from a function, outside
// programs run with their output, and the pages Ghostscript renders.
#ifndef KVX_TESTS_RUV_DRIVERS_UTIL_H
#define KVX_TESTS_RUV_DRIVERS_UTIL_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "ruv/ruv.h"

// Each test starts with Ruv open, the file drivers installed and a
// scratch directory; workstations left open are closed at the end.
class FileDriverTest : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override;
    void TearDown() override;
};

// Structure id holding what add() creates, posted to ws.
void build_structure(int id, const std::function<void()> &add);
void post(int ws, int id);

// Runs argv (no shell); its standard output and error together go to
// *output.  The exit status, or -1 when it could not run.
int run_program(const std::vector<std::string> &argv, std::string *output);

// Occurrences of what in text.
int count_of(const std::string &text, const std::string &what);
std::vector<std::string> text_lines(const std::string &text);

// A page rendered by Ghostscript at 72 dpi (one pixel a point), first row
// the top of the US Letter page.
struct Rendered {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    unsigned pixel(int x, int y) const;   // 0xRRGGBB
};
// Renders every page of file into dir; ok false with Ghostscript's words
// in errors when it failed or complained.
std::vector<Rendered> render_pages(const std::string &file, const std::string &dir,
                                   std::string *errors);

// The page point (x, y) of device coordinates given as fractions of the
// picture's 8-inch square, as pixel column and row of a Rendered page.
void page_pixel(double u, double v, int *column, int *row);

#endif
