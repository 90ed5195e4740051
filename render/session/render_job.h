#pragma once
// Everything one run needs, as a value: what is read, which frames, the
// plug-in's settings, how the colour is read, what is written and with how
// many threads. The command line parses into it, a job file (--job) holds
// it as JSON (--print-job writes it), and a Session runs it.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "render/session/band_geometry.h"
#include "render/base/frame_range.h"
#include "render/compose/light_scale.h"
#include "render/conversion/colour_choice.h"
#include "render/media/pattern/test_patterns.h"
#include "render/qc/stats_writer.h"
#include "render/base/result.h"
#include "render/session/setting_values.h"

namespace vistrace {

struct RenderJob {
    // What is read.
    std::string input;  // empty for the built-in pattern, "-" for Y4M on standard input
    TestPattern pattern = TestPattern::Bars75;
    int32_t pattern_width = 720;
    int32_t pattern_height = 576;
    int64_t pattern_length = 1;
    std::optional<int64_t> start_number;  // of an input PNG sequence; none: 0, or 1 when there is no file 0
    FrameSelection frames;  // numbers, times or timecodes, resolved against the input when it is open

    // How its colour is read; none is the stream's say (or the automatic choice).
    std::optional<ColourRange> range;
    std::optional<ColourMatrix> matrix;
    std::optional<ColourTransfer> transfer;
    std::optional<ColourPrimaries> primaries;
    std::optional<HostColour> host_colour;
    LevelMapping levels = LevelMapping::Nominal;
    std::optional<char> field_order;  // 't', 'b' or 'p'; none is the stream's say

    // The plug-in's settings.
    SettingValues settings = SettingValues::defaults();
    bool every_line = false;  // the band is every row (or column) of the frame
    BandGiven band_given;     // which of x, y, width are checked against the frame rather than fitted into it
    // Which of the guide settings the user set: with the light scale, the
    // guides go on the HDR reference white unless the levels were set, and
    // the guide display is ticked unless it was set.
    bool guide_levels_given = false;
    bool guide_display_given = false;

    // What is written.
    std::string output;  // "-" for Y4M on standard output; empty for none (statistics only)
    int32_t y4m_depth = 8;
    std::string codec = "h264";  // for .mp4, .mkv, .mov output: h264 or ffv1
    bool side_by_side = false;
    LightScaleChoice light_scale = LightScaleChoice::Auto;
    std::string stats;  // empty for none, "-" for standard output
    StatsFormat stats_format = StatsFormat::JsonLines;
    bool summary = false;
    double nits_above = 1000.0;  // PQ and HLG: the light whose exceedance the figures count

    int32_t threads = 0;  // 0: as many as the machine has; 1: everything on one thread
    bool quiet = false;   // no progress line, no colour line

    // How the input is read, the automatic host colour resolved.
    ColourReading reading() const;

    // The job as JSON, every field written out:
    //   {"input": "clip.mp4", "pattern": {"name": "bars75", "width": 720, "height": 576, "length": 1},
    //    "start_number": null, "frames": "0-", "colour": {"range": "auto", "matrix": "auto", "transfer": "auto",
    //    "primaries": "auto", "host": "auto", "levels": "nominal",
    //    "field_order": "auto"}, "settings": {"x": 100, ...},
    //    "every_line": false, "band_given": {"x": false, "y": false, "width": false},
    //    "guides_given": {"levels": false, "display": false}, "output": {"path": "out.mp4", "y4m_depth": 8,
    //    "codec": "h264", "side_by_side": false, "light_scale": "auto"}, "statistics": {"path": "",
    //    "format": "jsonl", "summary": false, "nits_above": 1000.0}, "threads": 0, "quiet": false}
    nlohmann::ordered_json to_json() const;
    // A job from JSON; fields left out keep their defaults. Refuses unknown
    // fields and values no option takes, naming `source` and the field.
    static Result<RenderJob> from_json(const nlohmann::ordered_json& json, const std::string& source);
    // A job file's text.
    static Result<RenderJob> read_file(const std::string& path);
};

// Which frames each monitor sees when the host colour is automatic: the YC
// waveform the coded values, every other layout the picture in BT.601.
HostColour automatic_host_colour(const SettingValues& settings, bool side_by_side);
// The same for PQ and HLG input: the YC waveform, and the position display
// into an output that keeps the picture's codes (not a PNG), the coded values.
HostColour automatic_hdr_host_colour(const SettingValues& settings, bool side_by_side, const std::string& output);

}  // namespace vistrace
