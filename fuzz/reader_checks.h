#pragma once
// What the reader fuzz targets demand of every outcome: a failure is a
// message a person can read, a picture is written inside its frame only.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "emuhost/host_frame.h"

using namespace vistrace;

inline void reader_fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "reader fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Not empty, one line of printable ASCII, headed by the source's name where one was given.
inline void check_message(const std::string& message, const std::string& heading) {
    if (message.empty()) reader_fault("empty error message", heading);
    if (message.compare(0, heading.size(), heading) != 0) reader_fault("message without its source", message);
    for (const char c : message) {
        if (c < 0x20 || c > 0x7e) reader_fault("unprintable byte in message", message);
    }
}

// A frame as fit_frame makes it: margins of zeros that decoding must not touch.
inline void check_margins(const HostFrame& frame) {
    if (!frame.outside_holds(YcPixel{0, 0, 0})) reader_fault("decoded outside the picture", "");
}
