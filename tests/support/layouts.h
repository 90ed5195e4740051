#pragma once
// The plug-in's layouts as the checkbox values that choose them, for tests
// that run a case per layout.

#include <cstdint>

#include "emuhost/emulated_host.h"

using namespace vistrace;

struct Layout {
    const char* name;
    int32_t vectorscope, rgb, vertical, position;
};

inline constexpr Layout RGB_LAYOUTS[] = {
    {"rgb rows", 0, 1, 0, 0},
    {"rgb columns", 0, 1, 1, 0},
};

// Every layout that never touches the RGB rows, position display included.
inline constexpr Layout OTHER_LAYOUTS[] = {
    {"yc rows", 0, 0, 0, 0},        {"yc columns", 0, 0, 1, 0},        {"vector rows", 1, 0, 0, 0},
    {"vector columns", 1, 0, 1, 0}, {"position rows", 0, 1, 0, 1},     {"position columns", 1, 0, 1, 1},
};

inline void select_layout(EmulatedHost& host, const Layout& layout) {
    host.set_check(CHECK_VECTORSCOPE, layout.vectorscope);
    host.set_check(CHECK_RGB, layout.rgb);
    host.set_check(CHECK_VERTICAL, layout.vertical);
    host.set_check(CHECK_POSITION, layout.position);
}
