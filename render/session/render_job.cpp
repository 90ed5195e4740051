/*
 * Writes a render job as JSON and reads it back, and chooses the host colour where the job leaves
 * it open. Reading starts from a default job and overwrites only the members present, so a short
 * job file is enough. Each JSON object is read through a Fields, which remembers the names asked
 * for and at the end refuses any other, so a misspelt member is an error and not a silent default.
 * to_json and read_job must therefore agree on each name and on the order of the name tables.
 */
#include "render/session/render_job.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "render/base/frame_limits.h"
#include "render/qc/legal_levels.h"
#include "render/base/file_extension.h"

namespace vistrace {

namespace {

using Json = nlohmann::ordered_json;

// An empty text stands for a selection never narrowed; it is written as the open range from frame
// 0, a form the "frames" member accepts.
std::string frames_text(const FrameSelection& frames) { return frames.text.empty() ? "0-" : frames.text; }

// After "auto", the first letters follow the order of "tbp", the letters a job stores. Both
// directions find a name by its letter's place in that string plus one, so the two orders must
// change together.
constexpr std::array<std::string_view, 4> FIELD_ORDER_NAMES = {"auto", "tff", "bff", "progressive"};

// An unset value is written as "auto", the word automatic_choice() reads back as unset.
template <typename Value>
Json optional_name(const std::optional<Value>& value, std::string_view (*name)(Value)) {
    return value ? Json(std::string(name(*value))) : Json("auto");
}

std::string_view stats_format_name(StatsFormat format) { return format == StatsFormat::Csv ? "csv" : "jsonl"; }

// Limits are printed the way JSON prints a double, so a nits_above of 20000 is reported as outside
// the range 0.0..10000.0.
std::string member_text(double value) { return Json(value).dump(); }

// Reads the members of one object, refusing any it was not asked for.
class Fields {
public:
    // The JSON is held by reference and must outlive this reader, as must the pointers find()
    // gives out.
    Fields(const Json& json, std::string where) : json_(json), where_(std::move(where)) {}

    // To be tested before members are read: find() on a value of another type finds nothing, so a
    // wrong type would look like missing members.
    bool is_object() const { return json_.is_object(); }
    const std::string& where() const { return where_; }
    // Nested readers pass this on as their own place, so errors carry the whole path, such as
    // job.json.colour.range.
    std::string at(const std::string& name) const { return where_ + "." + name; }
    // The member, or null when it is left out.
    const Json* find(const std::string& name) {
        // Noted even when the member is missing. Looking a member up is what makes it known to
        // complete(), so each optional member has to be looked up too.
        asked_.insert(name);
        const auto found = json_.find(name);
        return found == json_.end() ? nullptr : &*found;
    }
    Status string(const std::string& name, std::string& value) {
        const Json* member = find(name);
        // Null counts as left out here, unlike in boolean(), integer() and number(), which refuse
        // it.
        if (member == nullptr || member->is_null()) return Done{};
        if (!member->is_string()) return Failure{at(name) + ": expected a string"};
        value = member->get<std::string>();
        return Done{};
    }
    Status boolean(const std::string& name, bool& value) {
        const Json* member = find(name);
        if (member == nullptr) return Done{};
        if (!member->is_boolean()) return Failure{at(name) + ": expected true or false"};
        value = member->get<bool>();
        return Done{};
    }
    template <typename Integer>
    Status integer(const std::string& name, Integer& value, int64_t minimum, int64_t maximum) {
        const Json* member = find(name);
        if (member == nullptr) return Done{};
        // A number written with a fraction or exponent is refused even when its value is whole,
        // such as 3.0.
        if (!member->is_number_integer()) return Failure{at(name) + ": expected a whole number"};
        const int64_t number = member->get<int64_t>();
        if (number < minimum || number > maximum) {
            return Failure{at(name) + ": " + std::to_string(number) + " is outside the range " +
                           std::to_string(minimum) + ".." + std::to_string(maximum)};
        }
        // The range test comes before this cast, so nothing is cut off as long as the caller's
        // limits fit the target type.
        value = static_cast<Integer>(number);
        return Done{};
    }
    Status number(const std::string& name, double& value, double minimum, double maximum) {
        const Json* member = find(name);
        if (member == nullptr) return Done{};
        if (!member->is_number()) return Failure{at(name) + ": expected a number"};
        const double number = member->get<double>();
        // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
        // refused too.
        if (!(number >= minimum && number <= maximum)) {
            return Failure{at(name) + ": " + member->dump() + " is outside the range " + member_text(minimum) + ".." +
                           member_text(maximum)};
        }
        value = number;
        return Done{};
    }
    // A string that must be one of `names`, whose first ("auto") leaves `value` unset and whose
    // others name the enumerators in order.
    template <typename Enum, size_t N>
    Status automatic_choice(const std::string& name, const std::array<std::string_view, N>& names,
                            std::optional<Enum>& value) {
        // Indexes are one above the enumerator's value because "auto" takes place 0: "bt709" in
        // MATRIX_NAMES is index 2 and becomes enumerator 1. Starting from the present value lets a
        // missing member keep it.
        size_t index = value ? static_cast<size_t>(*value) + 1 : 0;
        if (Status got = choice(name, names, index); !got.ok()) return got;
        value = index == 0 ? std::nullopt : std::optional(static_cast<Enum>(index - 1));
        return Done{};
    }
    // A string that must be one of `names`; its index.
    template <size_t N>
    Status choice(const std::string& name, const std::array<std::string_view, N>& names, size_t& index) {
        std::string text;
        // A missing member leaves the caller's index alone. A null gets past string() with the
        // text still empty, and is then refused as none of the names.
        if (find(name) == nullptr) return Done{};
        if (Status got = string(name, text); !got.ok()) return got;
        for (size_t i = 0; i < N; ++i) {
            if (text == names[i]) {
                index = i;
                return Done{};
            }
        }
        std::string all;
        for (const std::string_view each : names) all += (all.empty() ? "" : ", ") + std::string(each);
        return Failure{at(name) + ": \"" + text + "\" is not one of " + all};
    }
    // Every member was asked for.
    Status complete() const {
        // Has to run after all the reads, as a member not yet asked for counts as unknown.
        for (const auto& [name, value] : json_.items()) {
            if (!asked_.contains(name)) return Failure{at(name) + ": not a field of a job"};
        }
        return Done{};
    }

private:
    const Json& json_;
    std::string where_;
    std::set<std::string> asked_;
};

// Reads the object `name` of `parent` with `read`; a missing object leaves everything as it is.
template <typename Read>
Status read_object(Fields& parent, const std::string& name, Read read) {
    // Only a missing object is skipped; a null is refused like any other value that is not an
    // object.
    const Json* member = parent.find(name);
    if (member == nullptr) return Done{};
    Fields fields(*member, parent.at(name));
    if (!fields.is_object()) return Failure{fields.where() + ": expected an object"};
    // Errors inside known members are reported before unknown members are looked for.
    if (Status done = read(fields); !done.ok()) return done;
    return fields.complete();
}

// Returns from the function or lambda it stands in, so in a nested reader it ends that lambda and
// the outer read passes the failure on. It returns a Status, so the lambda's other returns must be
// a Status as well, hence the explicit Status(Done{}) in some of them.
#define VISTRACE_READ(step)                    \
    do {                                       \
        if (Status read_ = (step); !read_.ok()) return read_; \
    } while (false)

// In the tables starting with "auto", the names after it must follow the order of their
// enumerators, since automatic_choice() casts the position to the enum.
constexpr std::array<std::string_view, 3> RANGE_NAMES = {"auto", "limited", "full"};
constexpr std::array<std::string_view, 4> MATRIX_NAMES = {"auto", "bt601", "bt709", "bt2020"};
constexpr std::array<std::string_view, 4> TRANSFER_NAMES = {"auto", "bt709", "pq", "hlg"};
constexpr std::array<std::string_view, 6> PRIMARIES_NAMES = {"auto", "bt601", "bt709", "bt2020", "p3", "dci-p3"};
constexpr std::array<std::string_view, 3> HOST_COLOUR_NAMES = {"auto", "coded", "bt601"};
// Without an "auto", the position itself is the enumerator's value: "codes" is 1.
constexpr std::array<std::string_view, 2> LEVEL_NAMES = {"nominal", "codes"};
constexpr std::array<std::string_view, 2> STATS_FORMAT_NAMES = {"jsonl", "csv"};
constexpr std::array<std::string_view, 2> CODEC_NAMES = {"h264", "ffv1"};
// Copied name by name, so a pattern added to TEST_PATTERN_NAMES needs its entry here too; the
// array would grow with the table but leave the new place an empty name.
constexpr std::array<std::string_view, std::size(TEST_PATTERN_NAMES)> PATTERN_NAMES = {
    TEST_PATTERN_NAMES[0], TEST_PATTERN_NAMES[1], TEST_PATTERN_NAMES[2],
    TEST_PATTERN_NAMES[3], TEST_PATTERN_NAMES[4], TEST_PATTERN_NAMES[5]};

// Fills the job in place and stops at the first error, so a failed read leaves it half filled;
// from_json then drops it.
Status read_job(Fields& fields, RenderJob& job) {
    VISTRACE_READ(fields.string("input", job.input));
    VISTRACE_READ(read_object(fields, "pattern", [&](Fields& pattern) {
        // Starts from the job's own pattern, so an object without a name keeps it. The other
        // choices below are seeded in the same way.
        size_t index = static_cast<size_t>(job.pattern);
        VISTRACE_READ(pattern.choice("name", PATTERN_NAMES, index));
        job.pattern = static_cast<TestPattern>(index);
        VISTRACE_READ(pattern.integer("width", job.pattern_width, 1, MAX_FRAME_WIDTH));
        VISTRACE_READ(pattern.integer("height", job.pattern_height, 1, MAX_FRAME_HEIGHT));
        return pattern.integer("length", job.pattern_length, 1, INT32_MAX);
    }));
    // Null is sorted out here because integer() would refuse it, and to_json writes null when no
    // start number is set.
    if (const Json* start = fields.find("start_number"); start != nullptr && !start->is_null()) {
        int64_t number = 0;
        VISTRACE_READ(fields.integer("start_number", number, 0, INT32_MAX));
        job.start_number = number;
    }
    if (const Json* frames = fields.find("frames"); frames != nullptr && !frames->is_null()) {
        if (!frames->is_string()) return Failure{fields.at("frames") + ": expected P, A-B or A-"};
        Result<FrameSelection> range = parse_frame_range(frames->get<std::string>());
        if (!range.ok()) return Failure{fields.at("frames") + ": " + range.error()};
        job.frames = range.value();
    }
    VISTRACE_READ(read_object(fields, "access", [&](Fields& access) {
        VISTRACE_READ(access.boolean("network", job.access.network));
        VISTRACE_READ(access.integer("network_timeout", job.access.network_timeout_seconds, 1, 3600));
        return access.boolean("lists", job.access.lists);
    }));
    // to_json writes null for a negative stream; reading that null leaves the job's own value, and
    // a number has to be 0 or more.
    if (const Json* stream = fields.find("stream"); stream != nullptr && !stream->is_null()) {
        VISTRACE_READ(fields.integer("stream", job.stream, 0, 65535));
    }
    VISTRACE_READ(read_object(fields, "colour", [&](Fields& colour) {
        VISTRACE_READ(colour.automatic_choice("range", RANGE_NAMES, job.range));
        VISTRACE_READ(colour.automatic_choice("matrix", MATRIX_NAMES, job.matrix));
        VISTRACE_READ(colour.automatic_choice("transfer", TRANSFER_NAMES, job.transfer));
        VISTRACE_READ(colour.automatic_choice("primaries", PRIMARIES_NAMES, job.primaries));
        VISTRACE_READ(colour.automatic_choice("host", HOST_COLOUR_NAMES, job.host_colour));
        size_t levels = static_cast<size_t>(job.levels);
        VISTRACE_READ(colour.choice("levels", LEVEL_NAMES, levels));
        job.levels = static_cast<LevelMapping>(levels);
        // The letter 'p' is at place 2 of "tbp" and gives index 3, "progressive". A letter not in
        // the string gives npos, which wraps to 0 when one is added and so reads as "auto".
        size_t field_order = job.field_order ? std::string_view("tbp").find(*job.field_order) + 1 : 0;
        VISTRACE_READ(colour.choice("field_order", FIELD_ORDER_NAMES, field_order));
        // Only the first letter of the name is kept: "bff" is stored as 'b'.
        job.field_order = field_order == 0 ? std::nullopt : std::optional(FIELD_ORDER_NAMES[field_order][0]);
        return Status(Done{});
    }));
    if (const Json* settings = fields.find("settings"); settings != nullptr) {
        // Reading goes into a separate result, so the job's settings are replaced only when the
        // whole object was accepted.
        Result<SettingValues> values = settings_from_json(*settings, job.settings, fields.at("settings"));
        if (!values.ok()) return Failure{values.error()};
        job.settings = values.value();
    }
    VISTRACE_READ(fields.boolean("every_line", job.every_line));
    // Kept beside the settings because a position or width there does not show whether it was
    // given or is a default.
    VISTRACE_READ(read_object(fields, "band_given", [&](Fields& given) {
        VISTRACE_READ(given.boolean("x", job.band_given.x));
        VISTRACE_READ(given.boolean("y", job.band_given.y));
        return given.boolean("width", job.band_given.width);
    }));
    VISTRACE_READ(read_object(fields, "guides_given", [&](Fields& given) {
        VISTRACE_READ(given.boolean("levels", job.guide_levels_given));
        return given.boolean("display", job.guide_display_given);
    }));
    VISTRACE_READ(read_object(fields, "output", [&](Fields& output) {
        VISTRACE_READ(output.string("path", job.output));
        int32_t depth = job.y4m_depth;
        VISTRACE_READ(output.integer("y4m_depth", depth, 8, 16));
        // The range test alone lets 9 to 15 through, so a depth of 12 is refused here, before the
        // job is changed.
        if (depth != 8 && depth != 16) return Status(Failure{output.at("y4m_depth") + ": expected 8 or 16"});
        job.y4m_depth = depth;
        // Any present codec other than "ffv1" starts as index 0, so after this object is read the
        // job holds one of the two names.
        size_t codec = job.codec == "ffv1" ? 1 : 0;
        VISTRACE_READ(output.choice("codec", CODEC_NAMES, codec));
        job.codec = std::string(CODEC_NAMES[codec]);
        size_t light_scale = static_cast<size_t>(job.light_scale);
        VISTRACE_READ(output.choice("light_scale", LIGHT_SCALE_NAMES, light_scale));
        job.light_scale = static_cast<LightScaleChoice>(light_scale);
        return output.boolean("side_by_side", job.side_by_side);
    }));
    VISTRACE_READ(read_object(fields, "statistics", [&](Fields& statistics) {
        VISTRACE_READ(statistics.string("path", job.stats));
        size_t format = static_cast<size_t>(job.stats_format);
        VISTRACE_READ(statistics.choice("format", STATS_FORMAT_NAMES, format));
        job.stats_format = static_cast<StatsFormat>(format);
        VISTRACE_READ(statistics.boolean("summary", job.summary));
        return statistics.number("nits_above", job.nits_above, 0.0, 10000.0);
    }));
    VISTRACE_READ(read_object(fields, "qc", [&](Fields& qc) {
        VISTRACE_READ(qc.string("report", job.report));
        // Handled apart from string(), which writes to a plain string, while the limits are
        // optional and null means none were named.
        if (const Json* limits = qc.find("limits"); limits != nullptr && !limits->is_null()) {
            if (!limits->is_string()) return Status(Failure{qc.at("limits") + ": expected null or a string"});
            job.limits = limits->get<std::string>();
        }
        size_t area = static_cast<size_t>(job.qc_area);
        VISTRACE_READ(qc.choice("area", QC_AREA_NAMES, area));
        job.qc_area = static_cast<QcArea>(area);
        size_t frames = static_cast<size_t>(job.qc_frames);
        VISTRACE_READ(qc.choice("frames", QC_FRAMES_NAMES, frames));
        job.qc_frames = static_cast<QcFrames>(frames);
        return Status(Done{});
    }));
    // 0 leaves the count to the machine when the shares of threads are worked out.
    VISTRACE_READ(fields.integer("threads", job.threads, 0, 256));
    VISTRACE_READ(fields.boolean("quiet", job.quiet));
    VISTRACE_READ(fields.boolean("verbose", job.verbose));
    return fields.complete();
}

#undef VISTRACE_READ

}  // namespace

// The waveform keeps the coded values only when no vectorscope, RGB or position display is on and
// the picture is not set beside it; any one of these turns the choice to BT.601.
HostColour automatic_host_colour(const SettingValues& settings, bool side_by_side) {
    const bool yc_waveform = !settings.checks[CHECK_VECTORSCOPE] && !settings.checks[CHECK_RGB];
    return yc_waveform && !settings.checks[CHECK_POSITION] && !side_by_side ? HostColour::Coded : HostColour::Bt601;
}

HostColour automatic_hdr_host_colour(const SettingValues& settings, bool side_by_side, const std::string& output) {
    // The picture itself keeps its codes (and tags) where the output can carry them; a PNG is SDR RGB.
    const bool position = settings.checks[CHECK_POSITION] && !side_by_side && !has_extension(output, ".png");
    // Tested before the general rule, which would answer BT.601 for the same settings. With the
    // position display on and no side by side, an .mp4 output gives Coded here and Bt601 from
    // automatic_host_colour(); a .png gives Bt601 from both.
    return position ? HostColour::Coded : automatic_host_colour(settings, side_by_side);
}

ColourReading RenderJob::reading() const {
    // The members are filled by position. The two host colours, the general one first and the HDR
    // one second, have the same type, so swapping them would still compile. A host colour named in
    // the job overrides both.
    return ColourReading{range,
                         matrix,
                         transfer,
                         primaries,
                         levels,
                         host_colour.value_or(automatic_host_colour(settings, side_by_side)),
                         host_colour.value_or(automatic_hdr_host_colour(settings, side_by_side, output)),
                         field_order};
}

// Each member is written, defaults included, so the JSON shows the whole job. A name added here
// must also be asked for in read_job, or complete() refuses the job's own output. A brace list
// made up only of pairs that start with a string becomes a JSON object, which is how the nested
// groups are formed.
nlohmann::ordered_json RenderJob::to_json() const {
    return Json{
        {"input", input},
        {"pattern",
         {{"name", std::string(TEST_PATTERN_NAMES[static_cast<size_t>(pattern)])},
          {"width", pattern_width},
          {"height", pattern_height},
          {"length", pattern_length}}},
        {"start_number", start_number ? Json(*start_number) : Json(nullptr)},
        {"frames", frames_text(frames)},
        {"access",
         {{"network", access.network},
          {"network_timeout", access.network_timeout_seconds},
          {"lists", access.lists}}},
        {"stream", stream >= 0 ? Json(stream) : Json(nullptr)},
        {"colour",
         {{"range", optional_name(range, colour_range_name)},
          {"matrix", optional_name(matrix, colour_matrix_name)},
          {"transfer", optional_name(transfer, colour_transfer_name)},
          {"primaries", optional_name(primaries, colour_primaries_name)},
          {"host", optional_name(host_colour, host_colour_name)},
          {"levels", std::string(level_mapping_name(levels))},
          {"field_order",
           std::string(FIELD_ORDER_NAMES[field_order ? std::string_view("tbp").find(*field_order) + 1 : 0])}}},
        {"settings", settings_json(settings)},
        {"every_line", every_line},
        {"band_given", {{"x", band_given.x}, {"y", band_given.y}, {"width", band_given.width}}},
        {"guides_given", {{"levels", guide_levels_given}, {"display", guide_display_given}}},
        {"output",
         {{"path", output},
          {"y4m_depth", y4m_depth},
          {"codec", codec},
          {"side_by_side", side_by_side},
          {"light_scale", std::string(LIGHT_SCALE_NAMES[static_cast<size_t>(light_scale)])}}},
        {"statistics",
         {{"path", stats},
          {"format", std::string(stats_format_name(stats_format))},
          {"summary", summary},
          {"nits_above", nits_above}}},
        {"qc",
         {{"report", report},
          {"limits", limits ? Json(*limits) : Json(nullptr)},
          {"area", std::string(qc_area_name(qc_area))},
          {"frames", std::string(qc_frames_name(qc_frames))}}},
        {"threads", threads},
        {"quiet", quiet},
        {"verbose", verbose},
    };
}

Result<RenderJob> RenderJob::from_json(const nlohmann::ordered_json& json, const std::string& source) {
    // Members missing from the JSON keep the values this default job starts with.
    RenderJob job;
    Fields fields(json, source);
    // Tested first, so that a list or a bare value gets a clear message.
    if (!fields.is_object()) return Failure{source + ": a job is a JSON object"};
    if (Status read = read_job(fields, job); !read.ok()) return Failure{read.error()};
    return job;
}

Result<RenderJob> RenderJob::read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // errno is read at once, before another call can change it.
    if (!file) return Failure{path + ": cannot open the job file: " + std::strerror(errno)};
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The last argument turns exceptions off: bad or empty text gives a discarded value, which the
    // next line turns into a Failure.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return Failure{path + ": not a JSON job file"};
    // The path becomes the head of each field's name in the errors.
    return from_json(json, path);
}

}  // namespace vistrace
