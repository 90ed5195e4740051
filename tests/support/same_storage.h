#pragma once
// Exact comparison of two frame buffers, padding included, for the tests that
// hold an optimised drawing against its plain oracle.

#include <gtest/gtest.h>

#include "emuhost/host_frame.h"

using namespace vistrace;

// Names the first element (column, row of the buffer) that differs.
inline ::testing::AssertionResult same_storage(const HostFrame& expected, const HostFrame& actual) {
    if (expected.storage().size() != actual.storage().size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < expected.storage().size(); ++i) {
        const YcPixel& e = expected.storage()[i];
        const YcPixel& a = actual.storage()[i];
        if (e.y != a.y || e.cb != a.cb || e.cr != a.cr) {
            const auto stride = static_cast<size_t>(expected.stride());
            return ::testing::AssertionFailure()
                   << "pixel " << i % stride << "," << i / stride << ": expected (" << e.y << ", " << e.cb << ", "
                   << e.cr << "), got (" << a.y << ", " << a.cb << ", " << a.cr << ")";
        }
    }
    return ::testing::AssertionSuccess();
}
