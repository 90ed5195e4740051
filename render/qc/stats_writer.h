#pragma once
// The figures of every output frame's measured band as JSON Lines (one
// object per frame) or as CSV with a header, to a file or to standard output
// ("-").

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/base/result.h"
#include "render/files/output_set.h"
#include "render/conversion/colour_choice.h"
#include "render/media/frame_facts.h"
#include "render/qc/band_statistics.h"

namespace vistrace {

enum class StatsFormat { JsonLines, Csv };

// The colour the input was read with, as every record names it.
struct StatsColour {
    std::string matrix = "bt601";
    std::string range = "limited";
    std::string transfer = "bt709";
    std::string primaries = "bt601";
    std::string host = "bt601";  // what the plug-in was handed: "coded" or "bt601"
    double above_nits = 1000.0;  // the level of the light figures' above_share
};

// The colour an input of `use` was read with, as the records name it, and the
// level the light figures count above.
StatsColour stats_colour_of(const ColourUse& use, double above_nits = 1000.0);

// "jsonl" or "csv".
std::optional<StatsFormat> stats_format_named(std::string_view name);

// One frame as a JSON object on one line, without the line end:
//   {"frame":0,"time":0,"timecode":"00:00:00:00","damaged":false,"missing_before":0,"layout":"yc-waveform",
//    "orientation":"rows","first_line":288,"line_count":1,
//    "samples":720,"levels":"nominal","matrix":"bt709","range":"limited","transfer":"bt709","primaries":"bt709",
//    "host_colour":"coded","components":{"Y":{"min":..,"max":..,"mean":..,
//    "outside_legal_share":..,"outside_nominal_count":..},"Cb":{..},"Cr":{..}}}
// and, for PQ and HLG, "light":{"max_nits":..,"mean_nits":..,"above_nits":1000,"above_share":..,
//    "outside_bt709_share":..,"outside_p3_share":..} (the last two for BT.2020 values, else null).
// `facts` name the frame; their number is the band's.
std::string stats_json(const BandStatistics& band, LevelMapping levels, const StatsColour& colour = {},
                       const FrameFacts& facts = {});
// The same figures as CSV: the header names the layout's components
// (frame,time,timecode,damaged,missing_before,layout,...,levels,matrix,range,transfer,primaries,host_colour,
// Y_min,Y_max,Y_mean,Y_outside_legal_share,Y_outside_nominal_count,Cb_min,...), with `light` the light
// figures last (max_nits,...,outside_p3_share).
std::string stats_csv_header(ScopeFamily family, bool light = false);
std::string stats_csv_row(const BandStatistics& band, LevelMapping levels, const StatsColour& colour = {},
                          const FrameFacts& facts = {});

class StatsWriter {
public:
    // Creates the file (or takes standard output) so that a path that cannot
    // be written is reported before anything is rendered.
    static Result<std::unique_ptr<StatsWriter>> open(OutputSet& outputs, const std::string& path, StatsFormat format,
                                                     LevelMapping levels);
    void set_colour(StatsColour colour) { colour_ = std::move(colour); }
    // Records carry the light figures (PQ and HLG input).
    void set_light(bool light) { light_ = light; }
    Status write(const BandStatistics& band, const FrameFacts& facts);
    // All written; the run's OutputSet commits the file.
    Status finish() { return file_.finish(); }

private:
    StatsWriter(OutputTarget& file, StatsFormat format, LevelMapping levels)
        : file_(file), format_(format), levels_(levels) {}
    // Writes one line.
    Status put(const std::string& text);

    OutputTarget& file_;
    StatsFormat format_;
    LevelMapping levels_;
    bool header_written_ = false;
    bool light_ = false;
    StatsColour colour_;
};

}  // namespace vistrace
