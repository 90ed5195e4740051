#include "render/qc/stats_writer.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

namespace vistrace {

namespace {

// The shortest text that reads back as the same double, as the JSON writer gives it too.
std::string number_text(double value) {
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), end);
}

}  // namespace

std::optional<StatsFormat> stats_format_named(std::string_view name) {
    if (name == "jsonl") return StatsFormat::JsonLines;
    if (name == "csv") return StatsFormat::Csv;
    return std::nullopt;
}

std::string stats_json(const BandStatistics& band, LevelMapping levels, const StatsColour& colour,
                       const FrameFacts& facts) {
    nlohmann::ordered_json record;
    record["frame"] = band.frame;
    record["time"] = facts.seconds;
    record["timecode"] = facts.timecode;
    record["damaged"] = facts.damaged;
    record["missing_before"] = facts.missing_before;
    record["layout"] = family_name(band.family);
    record["orientation"] = orientation_name(band.vertical);
    record["first_line"] = band.first_line;
    record["line_count"] = band.line_count;
    record["samples"] = band.samples;
    record["levels"] = level_mapping_name(levels);
    record["matrix"] = colour.matrix;
    record["range"] = colour.range;
    record["host_colour"] = colour.host;
    nlohmann::ordered_json& components = record["components"];
    const auto names = component_names(band.family);
    for (size_t c = 0; c < 3; ++c) {
        const ComponentFigures& figures = band.components[c];
        components[std::string(names[c])] = {
            {"min", figures.minimum},
            {"max", figures.maximum},
            {"mean", band.mean(c)},
            {"outside_legal_share", band.outside_legal_share(c)},
            {"outside_nominal_count", figures.outside_nominal},
        };
    }
    return record.dump();
}

std::string stats_csv_header(ScopeFamily family) {
    std::string header = "frame,layout,orientation,first_line,line_count,samples,levels,matrix,range,host_colour,"
                         "time,timecode,damaged,missing_before";
    for (const std::string_view name : component_names(family)) {
        for (const char* figure : {"min", "max", "mean", "outside_legal_share", "outside_nominal_count"}) {
            header += "," + std::string(name) + "_" + figure;
        }
    }
    return header;
}

std::string stats_csv_row(const BandStatistics& band, LevelMapping levels, const StatsColour& colour,
                          const FrameFacts& facts) {
    std::string row = std::to_string(band.frame) + "," + std::string(family_name(band.family)) + "," +
                      std::string(orientation_name(band.vertical)) + "," + std::to_string(band.first_line) + "," +
                      std::to_string(band.line_count) + "," + std::to_string(band.samples) + "," +
                      level_mapping_name(levels) + "," + colour.matrix + "," + colour.range + "," + colour.host + "," +
                      number_text(facts.seconds) + "," + facts.timecode + "," + (facts.damaged ? "true" : "false") +
                      "," + std::to_string(facts.missing_before);
    for (size_t c = 0; c < 3; ++c) {
        const ComponentFigures& figures = band.components[c];
        row += "," + std::to_string(figures.minimum) + "," + std::to_string(figures.maximum) + "," +
               number_text(band.mean(c)) + "," + number_text(band.outside_legal_share(c)) + "," +
               std::to_string(figures.outside_nominal);
    }
    return row;
}

Result<std::unique_ptr<StatsWriter>> StatsWriter::open(OutputSet& outputs, const std::string& path,
                                                       StatsFormat format, LevelMapping levels) {
    Result<OutputTarget*> file = outputs.open(path, "--stats " + path);
    if (!file.ok()) return Failure{file.error()};
    if (file.value()->stream() == nullptr) return file.value()->write_error();
    return std::unique_ptr<StatsWriter>(new StatsWriter(*file.value(), format, levels));
}

Status StatsWriter::put(const std::string& text) {
    std::FILE* stream = file_.stream();
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fputc('\n', stream) == EOF) {
        return file_.write_error();
    }
    return Done{};
}

Status StatsWriter::write(const BandStatistics& band, const FrameFacts& facts) {
    if (format_ == StatsFormat::JsonLines) return put(stats_json(band, levels_, colour_, facts));
    if (!header_written_) {
        const Status header = put(stats_csv_header(band.family));
        if (!header.ok()) return header;
        header_written_ = true;
    }
    return put(stats_csv_row(band, levels_, colour_, facts));
}

}  // namespace vistrace
