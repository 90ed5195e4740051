#pragma once
// Settings and canvas readers shared by the waveform tests.

#include <cstdint>
#include <vector>

#include "emuhost/host_frame.h"
#include "scope/scope_settings.h"

using namespace vistrace;

// A waveform call of one layout with every channel, joins on, no options,
// and the trackbars' default guide levels.
inline ScopeSettings waveform_settings(bool rgb, bool vertical) {
    ScopeSettings settings{};
    settings.check_rgb = rgb ? 1 : 0;
    settings.check_vertical = vertical ? 1 : 0;
    settings.track_guide1 = 100;
    settings.track_guide2 = 200;
    settings.sample_mask = 0xFFFF;
    settings.channel_mask = 7;
    return settings;
}

// A canvas with room past its width and height, filled with a colour no
// drawing uses, so that a write outside the picture shows.
inline constexpr YcPixel OUTSIDE = {-321, 123, -45};
inline HostFrame padded_canvas(int32_t width, int32_t height) {
    return HostFrame(width, height, width + 5, height + 3, OUTSIDE);
}

// True when no pixel outside the picture area changed.
inline bool padding_intact(const HostFrame& frame) {
    for (int32_t y = 0; y < frame.max_height(); ++y) {
        for (int32_t x = 0; x < frame.stride(); ++x) {
            if (x < frame.width() && y < frame.height()) continue;
            const YcPixel& p = frame.at(x, y);
            if (p.y != OUTSIDE.y || p.cb != OUTSIDE.cb || p.cr != OUTSIDE.cr) return false;
        }
    }
    return true;
}

// The pixels along the level axis at `index` of the trace direction: row
// `index` in vertical layouts, column `index` otherwise.
inline std::vector<YcPixel> level_axis(const HostFrame& frame, bool vertical, int32_t index) {
    std::vector<YcPixel> axis;
    const int32_t extent = vertical ? frame.width() : frame.height();
    for (int32_t p = 0; p < extent; ++p) axis.push_back(vertical ? frame.at(p, index) : frame.at(index, p));
    return axis;
}
