#pragma once
// Runs one picture through the plug-in in the emulated host, for tests that
// look at the monitor a renderer input turns into.

#include <gtest/gtest.h>

#include <functional>

#include "emuhost/emulated_host.h"
#include "emuhost/host_frame.h"
#include "host/filter_table.h"
#include "scope/vector_targets.h"
#include "scope/vector_geometry.h"

using namespace vistrace;

// The monitor of `picture` with the settings `configure` makes.
inline HostFrame monitor_of(const HostFrame& picture, const std::function<void(EmulatedHost&)>& configure) {
    EmulatedHost host(GetFilterTable());
    configure(host);
    host.init();
    HostFrame edit = HostFrame::with_margin(picture.width(), picture.height());
    edit.copy_picture_from(picture.data(), picture.stride());
    HostFrame temp = HostFrame::with_margin(picture.width(), picture.height());
    const EmulatedHost::Outcome outcome = host.process(0, edit, temp);
    host.exit();
    return outcome.result_in_temp ? temp : edit;
}

// The vectorscope of row `row`, each sample a lone point.
inline HostFrame vectorscope_points(const HostFrame& picture, int32_t row) {
    return monitor_of(picture, [row](EmulatedHost& host) {
        host.set_check(CHECK_VECTORSCOPE, 1);
        host.set_check(CHECK_NO_JOIN, 1);
        host.set_track(TRACK_Y, row);
    });
}

// The canvas centre of a default target mark, as the graticule places it.
inline CanvasPoint target_centre(const VectorTarget& target, int32_t width, int32_t height) {
    const auto cb = static_cast<int32_t>(2048 * target.a);
    const auto cr = static_cast<int32_t>(2048 * target.b);
    return vector_point(compute_vector_geometry(width, height), cb + 2048, 2047 - cr);
}

// A sample point, painted with the point pen of the uninverted monitor.
inline bool is_point(const YcPixel& p) {
    const Pen& white = pen_from_index(PEN_WHITE);
    return p.y == white.y && p.cb == white.cb && p.cr == white.cr;
}

// Whether a sample point lies within `distance` pixels of `centre` in both directions.
inline testing::AssertionResult point_near(const HostFrame& scope, CanvasPoint centre, int32_t distance) {
    for (int32_t dy = -distance; dy <= distance; ++dy) {
        for (int32_t dx = -distance; dx <= distance; ++dx) {
            if (is_point(scope.at(centre.x + dx, centre.y + dy))) return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure() << "no sample within " << distance << " of (" << centre.x << ", " << centre.y
                                       << ")";
}
