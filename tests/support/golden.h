#pragma once
// Whole-monitor regression images. A fixture is a 16-bit RGB PNG whose
// channels hold Y, Cb and Cr offset by 32768, so the comparison is exact; a
// viewable 8-bit rendering of the actual frame is written beside the build
// on a mismatch.
//
// Set VISTRACE_UPDATE_GOLDEN=1 to (re)write the fixtures from the current code.

#include <gtest/gtest.h>

#include <string>

#include "emuhost/host_frame.h"

using namespace vistrace;

// Compares the picture of `frame` with tests/fixtures/<name>.png and names the
// first differing pixel.
::testing::AssertionResult matches_golden(const HostFrame& frame, const std::string& name);
