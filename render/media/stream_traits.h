#pragma once
// What an output carries over from its input: the encoding, the size, the
// frame rate and the rest of a stream's description.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/conversion/colour_choice.h"
#include "render/conversion/light_metadata.h"
#include "render/conversion/yc_encoding.h"

namespace vistrace {

// What an output carries over from its input.
struct StreamTraits {
    YcEncoding encoding;  // how the input's codes map onto the host; the output maps back
    ColourUse colour;     // what the input was read with, for the start line and the statistics
    LightMetadata light;  // the stream's mastering display and content light level, where it carries them
    // The frames written hold the input's own codes (the position display of
    // PQ and HLG handed over coded), so a video output keeps the input's tags;
    // otherwise they are the host's BT.601 graphics and tagged so.
    bool keeps_input_colour = false;
    int32_t width = 0, height = 0;    // of every picture, where known before the first is read
    std::string frame_rate = "25:1";  // frames per second as N:D
    std::string aspect = "1:1";
    char interlace = 'p';
    // Each frame's presentation time in seconds from the first, where the
    // input lists them and they keep no constant rate; empty otherwise.
    std::shared_ptr<const std::vector<double>> variable_times;
};

}  // namespace vistrace
