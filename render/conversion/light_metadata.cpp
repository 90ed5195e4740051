/*
 * Turns a stream's mastering display and content light level into one line of text, naming the
 * primaries by comparison with a small table and leaving out whichever part is absent.
 */
#include "render/conversion/light_metadata.h"

#include <cmath>
#include <cstdio>

namespace vistrace {

namespace {

struct NamedPrimaries {
    const char* name;
    double xy[8];  // red, green, blue, white
};

constexpr NamedPrimaries STANDARD_PRIMARIES[] = {
    {"bt2020", {0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290}},
    {"p3", {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290}},
    {"dci-p3", {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351}},
    {"bt709", {0.640, 0.330, 0.300, 0.600, 0.150, 0.060, 0.3127, 0.3290}},
};

// %g drops trailing zeros and keeps six significant digits: 1000.0 gives "1000", 0.005 stays
// "0.005", but 0.00005 becomes "5e-05".
std::string nits_text(double nits) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", nits);
    return text;
}

}  // namespace

std::string mastering_primaries_name(const MasteringDisplay& display) {
    // Must keep the table's order, as the two are compared index by index.
    const double xy[8] = {display.red_x,  display.red_y,  display.green_x, display.green_y,
                          display.blue_x, display.blue_y, display.white_x, display.white_y};
    for (const NamedPrimaries& standard : STANDARD_PRIMARIES) {
        bool same = true;
        // All eight coordinates must agree. White y alone separates "p3" from "dci-p3": 0.3290 and
        // 0.351 are 0.022 apart, while their white x differs by only 0.0013.
        for (int i = 0; i < 8; ++i) same = same && std::fabs(xy[i] - standard.xy[i]) <= 0.002;
        if (same) return standard.name;
    }
    char text[160];
    std::snprintf(text, sizeof text, "R %.4f,%.4f G %.4f,%.4f B %.4f,%.4f W %.4f,%.4f", xy[0], xy[1], xy[2], xy[3],
                  xy[4], xy[5], xy[6], xy[7]);
    return text;
}

std::string light_metadata_summary(const LightMetadata& metadata) {
    std::string text;
    if (metadata.mastering) {
        text = "mastering display " + mastering_primaries_name(*metadata.mastering) + ", " +
               nits_text(metadata.mastering->min_nits) + " to " + nits_text(metadata.mastering->max_nits) + " nits";
    }
    if (metadata.content) {
        // The separator appears only after a mastering part.
        text += (text.empty() ? "" : "; ") + std::string("MaxCLL ") + std::to_string(metadata.content->max_cll) +
                " nits, MaxFALL " + std::to_string(metadata.content->max_fall) + " nits";
    }
    return text;
}

}  // namespace vistrace
