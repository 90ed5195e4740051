/*
 * Turns one band's figures into a line of JSON or CSV and writes it to the output. Tables of
 * fields, each a name with a function that fetches its value, drive both formats, so a field added
 * to a table appears in the JSON, the CSV header and the CSV rows at the same place.
 * StatsWriter::write picks the format and sends the CSV header ahead of the first row; put() does
 * the actual writing.
 */
#include "render/qc/stats_writer.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>
#include <vector>

namespace vistrace {

namespace {

// What a record is written from.
struct StatsRecord {
    // References only: a record is built inside stats_json or stats_csv_row and must not outlive
    // the arguments of that call.
    const BandStatistics& band;
    LevelMapping levels;
    const StatsColour& colour;
    const FrameFacts& facts;
};

// std::monostate is a figure the material has none of (null in JSON, empty in CSV).
using StatsValue = std::variant<int64_t, double, bool, std::string, std::monostate>;

// The figures of the frame and then of each component, in the order both
// formats write them; each is described only here.
struct FrameField {
    std::string_view name;
    // A plain function pointer is enough because the lambdas in the tables capture nothing; all
    // they need comes through the record.
    StatsValue (*of)(const StatsRecord& record);
};
struct ComponentField {
    std::string_view name;
    // `component` is an index in the order of component_names(), which must match the order of
    // band.components.
    StatsValue (*of)(const BandStatistics& band, size_t component);
};

// The order here is the order of the JSON keys and of the CSV columns, so moving an entry changes
// the output for its readers. The int64_t{...} braces widen the smaller integers to the variant's
// one integer type.
const FrameField FRAME_FIELDS[] = {
    {"frame", [](const StatsRecord& r) -> StatsValue { return int64_t{r.band.frame}; }},
    {"time", [](const StatsRecord& r) -> StatsValue { return r.facts.seconds; }},
    {"timecode", [](const StatsRecord& r) -> StatsValue { return r.facts.timecode; }},
    {"damaged", [](const StatsRecord& r) -> StatsValue { return r.facts.damaged; }},
    {"missing_before", [](const StatsRecord& r) -> StatsValue { return r.facts.missing_before; }},
    {"layout", [](const StatsRecord& r) -> StatsValue { return std::string(family_name(r.band.family)); }},
    {"orientation", [](const StatsRecord& r) -> StatsValue { return std::string(orientation_name(r.band.vertical)); }},
    {"first_line", [](const StatsRecord& r) -> StatsValue { return int64_t{r.band.first_line}; }},
    {"line_count", [](const StatsRecord& r) -> StatsValue { return int64_t{r.band.line_count}; }},
    {"samples", [](const StatsRecord& r) -> StatsValue { return r.band.samples; }},
    {"levels", [](const StatsRecord& r) -> StatsValue { return std::string(level_mapping_name(r.levels)); }},
    {"matrix", [](const StatsRecord& r) -> StatsValue { return r.colour.matrix; }},
    {"range", [](const StatsRecord& r) -> StatsValue { return r.colour.range; }},
    {"transfer", [](const StatsRecord& r) -> StatsValue { return r.colour.transfer; }},
    {"primaries", [](const StatsRecord& r) -> StatsValue { return r.colour.primaries; }},
    {"host_colour", [](const StatsRecord& r) -> StatsValue { return r.colour.host; }},
};

// In JSON these names stand inside the component's own object; in CSV the component goes in front,
// as in "Cb_min".
const ComponentField COMPONENT_FIELDS[] = {
    {"min", [](const BandStatistics& b, size_t c) -> StatsValue { return int64_t{b.components[c].minimum}; }},
    {"max", [](const BandStatistics& b, size_t c) -> StatsValue { return int64_t{b.components[c].maximum}; }},
    {"mean", [](const BandStatistics& b, size_t c) -> StatsValue { return b.mean(c); }},
    {"outside_legal_share", [](const BandStatistics& b, size_t c) -> StatsValue { return b.outside_legal_share(c); }},
    {"outside_nominal_count", [](const BandStatistics& b, size_t c) -> StatsValue { return b.components[c].outside_nominal; }},
};

// The light figures of PQ and HLG input (band.light), after the components.
StatsValue share_of(const StatsRecord& r, int64_t count) {
    // Both counts are converted before dividing, since whole-number division would give 0 for
    // every share below one: 18 of 720 samples is 0.025.
    return static_cast<double>(count) / static_cast<double>(r.band.samples);
}
StatsValue optional_share(const StatsRecord& r, const std::optional<int64_t>& count) {
    // An absent count stays absent and does not become a share of 0, which would say that no
    // sample lay outside.
    return count ? share_of(r, *count) : StatsValue(std::monostate{});
}
// Most of these read band.light without a test, so a caller must make sure it is set before
// calling `of`.
const FrameField LIGHT_FIELDS[] = {
    {"max_nits", [](const StatsRecord& r) -> StatsValue { return r.band.light->max_nits; }},
    {"mean_nits", [](const StatsRecord& r) -> StatsValue { return r.band.light->mean_nits; }},
    {"above_nits", [](const StatsRecord& r) -> StatsValue { return r.colour.above_nits; }},
    {"above_share", [](const StatsRecord& r) -> StatsValue { return share_of(r, r.band.light->above); }},
    {"outside_bt709_share", [](const StatsRecord& r) -> StatsValue { return optional_share(r, r.band.light->outside_bt709); }},
    {"outside_p3_share", [](const StatsRecord& r) -> StatsValue { return optional_share(r, r.band.light->outside_p3); }},
};

nlohmann::ordered_json json_value(const StatsValue& value) {
    return std::visit(
        [](const auto& v) {
            // Decided at compile time for each type, because a monostate has no JSON conversion; a
            // default-constructed JSON value is null.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
                return nlohmann::ordered_json();
            } else {
                return nlohmann::ordered_json(v);
            }
        },
        value);
}

// Numbers as the JSON writer gives them: the shortest text that reads back as the same double.
std::string csv_value(const StatsValue& value) {
    // get_if gives null unless the variant holds exactly that type, so the tests can stand in any
    // order.
    if (const int64_t* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    if (const bool* yes = std::get_if<bool>(&value)) return *yes ? "true" : "false";
    if (const double* number = std::get_if<double>(&value)) {
        // The shortest form of a double takes at most 24 characters, as in
        // "-1.7976931348623157e+308", so to_chars has room and `error` needs no test.
        std::array<char, 32> text{};
        const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), *number);
        // to_chars writes no closing zero; the length comes from `end`.
        return std::string(text.data(), end);
    }
    if (const std::string* text = std::get_if<std::string>(&value)) return *text;
    // An empty cell still gets its comma in csv_line, which keeps the later columns in place.
    return {};
}

std::string csv_line(const std::vector<std::string>& cells) {
    std::string line;
    // The comma goes before every cell but the first: "a", "" and "b" give "a,,b".
    for (size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : ",") + cells[i];
    return line;
}

}  // namespace

StatsColour stats_colour_of(const ColourUse& use, double above_nits) {
    // For an RGB family the records say "rgb" and "full" whatever matrix and range `use` holds;
    // transfer, primaries and host colour are taken from `use` in either case.
    const bool rgb = use.family_rgb;
    return StatsColour{rgb ? "rgb" : std::string(colour_matrix_name(use.matrix)),
                       rgb ? "full" : std::string(colour_range_name(use.range)),
                       std::string(colour_transfer_name(use.transfer)),
                       std::string(colour_primaries_name(use.primaries)),
                       std::string(host_colour_name(use.host)),
                       above_nits};
}

// The match is exact, so "CSV" in capitals gives nullopt.
std::optional<StatsFormat> stats_format_named(std::string_view name) {
    if (name == "jsonl") return StatsFormat::JsonLines;
    if (name == "csv") return StatsFormat::Csv;
    return std::nullopt;
}

std::string stats_json(const BandStatistics& band, LevelMapping levels, const StatsColour& colour,
                       const FrameFacts& facts) {
    const StatsRecord record{band, levels, colour, facts};
    // ordered_json keeps keys in the order they are added, where the plain json type would sort
    // them by name.
    nlohmann::ordered_json json;
    for (const FrameField& field : FRAME_FIELDS) json[std::string(field.name)] = json_value(field.of(record));
    // A reference into `json`. An ordered object stores its entries in a vector, so adding another
    // key can move them: `components` must not be used once "light" is added below.
    nlohmann::ordered_json& components = json["components"];
    const auto names = component_names(band.family);
    for (size_t c = 0; c < names.size(); ++c) {
        nlohmann::ordered_json& figures = components[std::string(names[c])];
        for (const ComponentField& field : COMPONENT_FIELDS) figures[std::string(field.name)] = json_value(field.of(band, c));
    }
    // Without light figures the key is left out altogether; null is kept for a single figure
    // missing within them.
    if (band.light) {
        nlohmann::ordered_json& light = json["light"];
        for (const FrameField& field : LIGHT_FIELDS) light[std::string(field.name)] = json_value(field.of(record));
    }
    // dump() without an indent gives one line, and line ends inside strings are escaped, so a
    // record cannot break over two lines.
    return json.dump();
}

std::string stats_csv_header(ScopeFamily family, bool light) {
    std::vector<std::string> names;
    for (const FrameField& field : FRAME_FIELDS) names.emplace_back(field.name);
    for (const std::string_view component : component_names(family)) {
        for (const ComponentField& field : COMPONENT_FIELDS) names.push_back(std::string(component) + "_" + std::string(field.name));
    }
    for (const FrameField& field : LIGHT_FIELDS) {
        // `light` here must agree with band.light in the rows, or header and rows differ in
        // length: with three components 16 + 3 * 5 = 31 columns, and 37 with light.
        if (light) names.emplace_back(field.name);
    }
    return csv_line(names);
}

std::string stats_csv_row(const BandStatistics& band, LevelMapping levels, const StatsColour& colour,
                          const FrameFacts& facts) {
    const StatsRecord record{band, levels, colour, facts};
    std::vector<std::string> values;
    for (const FrameField& field : FRAME_FIELDS) values.push_back(csv_value(field.of(record)));
    // The same nesting as in the header, component outside and field inside; swapping the loops in
    // one place would put values under the wrong names.
    for (size_t c = 0; c < component_names(band.family).size(); ++c) {
        for (const ComponentField& field : COMPONENT_FIELDS) values.push_back(csv_value(field.of(band, c)));
    }
    for (const FrameField& field : LIGHT_FIELDS) {
        if (band.light) values.push_back(csv_value(field.of(record)));
    }
    return csv_line(values);
}

Result<std::unique_ptr<StatsWriter>> StatsWriter::open(OutputSet& outputs, const std::string& path,
                                                       StatsFormat format, LevelMapping levels) {
    Result<OutputTarget*> file = outputs.open(path, "--stats " + path);
    if (!file.ok()) return Failure{file.error()};
    if (file.value()->stream() == nullptr) return file.value()->write_error();
    // The constructor is private, so make_unique cannot reach it. The writer keeps a reference to
    // the target, which must outlive it.
    return std::unique_ptr<StatsWriter>(new StatsWriter(*file.value(), format, levels));
}

Status StatsWriter::put(const std::string& text) {
    std::FILE* stream = file_.stream();
    // A short write skips the line end and reports the error. The text comes without a line end,
    // as it is added here.
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fputc('\n', stream) == EOF) {
        return file_.write_error();
    }
    return Done{};
}

Status StatsWriter::write(const BandStatistics& band, const FrameFacts& facts) {
    if (format_ == StatsFormat::JsonLines) return put(stats_json(band, levels_, colour_, facts));
    // The header waits for the first record because the component names depend on the band's
    // family. set_light must therefore be called before the first write.
    if (!header_written_) {
        const Status header = put(stats_csv_header(band.family, light_));
        if (!header.ok()) return header;
        // Set only once the header is written, so that after a failure the next call tries it
        // again instead of starting with a row.
        header_written_ = true;
    }
    return put(stats_csv_row(band, levels_, colour_, facts));
}

}  // namespace vistrace
