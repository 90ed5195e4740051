#pragma once
// What a stream says about its light beside the pictures: the mastering
// display (SMPTE ST 2086) and the content light level (CTA-861.3: MaxCLL,
// the brightest pixel of the programme, and MaxFALL, its brightest frame
// average), where present.

#include <cstdint>
#include <optional>
#include <string>

namespace vistrace {

struct MasteringDisplay {
    double red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;  // CIE 1931 xy
    double min_nits, max_nits;
};

struct ContentLightLevel {
    int32_t max_cll = 0;   // nits
    int32_t max_fall = 0;  // nits
};

struct LightMetadata {
    std::optional<MasteringDisplay> mastering;
    std::optional<ContentLightLevel> content;
};

// "bt2020", "p3", "dci-p3", "bt709" for primaries within 0.002 of a standard's, else "x,y ..." of each.
std::string mastering_primaries_name(const MasteringDisplay& display);
// "mastering display p3, 0.005 to 1000 nits; MaxCLL 1000 nits, MaxFALL 400 nits", or empty.
std::string light_metadata_summary(const LightMetadata& metadata);

}  // namespace vistrace
