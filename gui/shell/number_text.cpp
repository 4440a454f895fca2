// A user's number as a text that reads back as the same float, or double.
#include "gui/shell/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string number_text(const char *format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    // The readers (the engine's commands, the fields, the settings) keep a
    // float.
    const float kept = static_cast<float>(value);
    if (std::isfinite(kept) && static_cast<float>(std::strtod(text, nullptr)) != kept)
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(kept));
    return text;
}

std::string exact_text(const char *format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    for (int digits = 1; digits <= 17 && std::isfinite(value) && std::strtod(text, nullptr) != value; ++digits)
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}
