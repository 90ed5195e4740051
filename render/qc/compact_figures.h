#pragma once
// Figures as the HTML report's data block keeps them: rounded to what its
// graphs show, so that JSON writes them in a few characters.

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vistrace {

// To 1 / `scale`; dividing by a power of ten gives the double nearest the decimal, which JSON writes short.
inline double rounded_figure(double value, double scale) { return std::round(value * scale) / scale; }

// To six significant digits: a share of one sample in a 4K picture still shows.
inline double significant_figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return std::strtod(text, nullptr);
}

}  // namespace vistrace
