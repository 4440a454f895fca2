// number_text: a user's number in the window's own format where that reads
// back as the same float, else in "%.9g".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "gui/shell/number_text.h"

namespace {

TEST(NumberText, KeepsTheFormatWhereItReadsBackElseNineDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        // Ordinary values keep their text.
        {"%g", 0.5, "0.5"},
        {"%f", 0.5, "0.500000"},
        {"%.2f", -1.4f, "-1.40"},
        {"% .2f", 0.7f, " 0.70"},
        {"%.4g", 0.25, "0.25"},
        {"%f", 3.3, "3.300000"},  // a fade of 33 tenths
        {"%g", 0.0000123f, "1.23e-05"},
        {"%g", -0.0, "-0"},
        // What the format would lose.
        {"%g", 1000002.5, "1000002.5"},
        {"%g", 1000002.25, "1000002.25"},
        {"%g", 123456789, "123456792"},  // the float nearest to it
        {"%f", 0.0000123, "1.23e-05"},
        {"%f", 1e-7, "1.00000001e-07"},
        {"%.4g", 0.123456f, "0.123456001"},
        {"%.2f", 0.125, "0.125"},
        {"% .2f", -0.856437564f, "-0.856437564"},
        {"%f", 123456789, "123456789.000000"},  // reads back as that float too
        // No finite float: the format's text.
        {"%g", inf, "inf"},
        {"%f", -inf, "-inf"},
        {"%g", 1e39, "1e+39"},
    };
    for (const auto &c : cases) {
        const std::string text = number_text(c.format, c.value);
        EXPECT_EQ(text, c.text) << c.format << " " << c.value;
        if (std::isfinite(static_cast<float>(c.value))) {
            EXPECT_EQ(std::strtof(text.c_str(), nullptr), static_cast<float>(c.value)) << text;
        }
    }
    EXPECT_EQ(number_text("%g", std::nan("")), "nan");
}

}  // namespace
