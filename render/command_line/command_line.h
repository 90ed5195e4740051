#pragma once
// The renderer's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "render/command_line/frame_range.h"
#include "render/command_line/setting_options.h"
#include "render/qc/stats_writer.h"
#include "render/input/test_patterns.h"
#include "render/command_line/band_geometry.h"
#include "render/conversion/colour_choice.h"
#include "render/exit_status.h"
#include "render/qc/qc_tap.h"

namespace vistrace {

struct RenderOptions {
    std::string input;   // empty for the built-in pattern, "-" for Y4M on standard input
    std::string output;  // "-" for Y4M on standard output; empty for none (statistics only)
    TestPattern pattern = TestPattern::Bars75;
    int32_t pattern_width = 720;
    int32_t pattern_height = 576;
    int64_t pattern_length = 1;
    FrameRange frames;
    ColourReading reading;
    int32_t y4m_depth = 8;
    std::optional<int64_t> start_number;
    bool quiet = false;
    SettingValues settings;
    std::string stats;  // empty for none, "-" for standard output
    StatsFormat stats_format = StatsFormat::JsonLines;
    bool summary = false;
    bool side_by_side = false;
    bool every_line = false;  // the band is every row (or column) of the frame
    BandGiven band_given;     // which of --x, --y, --width the command line set
    int32_t threads = 0;      // 0: as many as the machine has
    std::string codec = "h264";  // for .mp4, .mkv, .mov output
    bool verdict = false;         // judge the run (--report or --limits given)
    std::string report;           // the QC report's file, empty for none
    std::string limits = "r103";  // a preset's name or a JSON file
    QcArea qc_area = QcArea::Picture;
};

// Which frames each monitor sees when --host-colour is auto: the YC
// waveform the coded values, every other layout the picture in BT.601.
HostColour automatic_host_colour(const SettingValues& settings, bool side_by_side);

// True when `path` ends in `extension` (".y4m"), in any case, after at least one other character.
bool has_extension(std::string_view path, std::string_view extension);


// The options, or the exit code when the run ends here (after --help, or
// after a message on standard error about a bad command line).
std::variant<RenderOptions, int> parse_command_line(int argc, const char* const* argv);

}  // namespace vistrace
