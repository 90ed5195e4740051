/*
 * Checks that a RenderJob survives the trip to JSON and back, that a faulty job file is refused
 * with the path of the offending field, and that the command line fills the same job a file would.
 * Jobs are compared through their JSON form. The last test closes the circle: options become a
 * job, the job a file, and the file the same job again.
 */
#include "render/session/render_job.h"

#include <gtest/gtest.h>

#include <fstream>

#include "render/cli/command_line.h"

using namespace vistrace;

namespace {

using Json = nlohmann::ordered_json;

TEST(RenderJob, ReadsBackEveryFieldItWrites) {
    // A field left at its default would come back right even if it were never written or read, so
    // the test sets fields explicitly.
    RenderJob job;
    job.input = "clip.mov";
    job.pattern = TestPattern::LumaRamp;
    job.pattern_width = 64;
    job.start_number = 7;
    // A frame number at one end and a timecode at the other: the range is written back as it was
    // typed, not resolved to two numbers.
    job.frames = parse_frame_range("10-00:00:01:00").value();
    job.field_order = 'b';
    job.range = ColourRange::Full;
    job.matrix = ColourMatrix::Bt2020;
    job.host_colour = HostColour::Bt601;
    job.levels = LevelMapping::Codes;
    job.settings.tracks[TRACK_SPAN] = 3;
    job.settings.checks[CHECK_INVERT] = true;
    job.every_line = true;
    job.band_given = BandGiven{true, false, true};
    job.output = "scope.mkv";
    job.y4m_depth = 16;
    job.codec = "ffv1";
    job.side_by_side = true;
    job.stats = "band.csv";
    job.stats_format = StatsFormat::Csv;
    job.summary = true;
    job.threads = 3;
    job.quiet = true;
    // Goes through text, so the values must survive printing and parsing and not only the
    // conversion to a JSON object.
    const Result<RenderJob> read = RenderJob::from_json(Json::parse(job.to_json().dump()), "job.json");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().to_json(), job.to_json());
    EXPECT_EQ(read.value().to_json().at("frames"), "10-00:00:01:00");
    // Left out, a field keeps its default.
    const Result<RenderJob> least = RenderJob::from_json(Json{{"output", {{"path", "-"}}}}, "job.json");
    ASSERT_TRUE(least.ok()) << least.error();
    EXPECT_EQ(least.value().output, "-");
    EXPECT_EQ(least.value().settings, SettingValues::defaults());
}

TEST(RenderJob, RefusesWhatNoOptionTakesNamingTheField) {
    // The path starts with the name passed to from_json and gains a part for each level of
    // nesting. Where a field holds an option's syntax, as "frames" does, the option's own message
    // follows the path.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"([1])", "job.json: a job is a JSON object"},
        {R"({"outptu": {}})", "job.json.outptu: not a field of a job"},
        {R"({"output": {"codec": "vp9"}})", "job.json.output.codec: \"vp9\" is not one of h264, ffv1"},
        {R"({"output": {"y4m_depth": 10}})", "job.json.output.y4m_depth: expected 8 or 16"},
        {R"({"frames": "9-3"})", "job.json.frames: --frames 9-3: the last frame comes before the first"},
        {R"({"colour": {"matrix": 709}})", "job.json.colour.matrix: expected a string"},
        {R"({"settings": {"span": 9}})", "job.json.settings.span: 9 is outside the range 0..5"},
        {R"({"threads": -1})", "job.json.threads: -1 is outside the range 0..256"},
        {R"({"pattern": {"name": "bars75", "colour": 1}})", "job.json.pattern.colour: not a field of a job"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Result<RenderJob> read = RenderJob::from_json(Json::parse(c.json), "job.json");
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), c.message);
    }
}

std::variant<CommandLine, int> parse(std::vector<const char*> arguments) {
    // parse_command_line expects the program's name first, as in argv. The result holds either the
    // parsed command line or the exit status to end with.
    arguments.insert(arguments.begin(), "vistrace-render");
    return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, ParsesIntoTheJobAJobFileHolds) {
    const std::variant<CommandLine, int> given =
        parse({"clip.mp4", "--vectorscope", "--span", "2", "--frames", "5-", "-o", "out.y4m", "--print-job"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(given));
    const CommandLine& printed = std::get<CommandLine>(given);
    EXPECT_TRUE(printed.print_job);
    const std::string path = testing::TempDir() + "/command_line_job.json";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read below.
    std::ofstream(path) << printed.job.to_json().dump(2);

    const std::variant<CommandLine, int> from_file = parse({"--job", path.c_str()});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(from_file));
    // --print-job belongs to the command line and not to the job, so it does not travel through
    // the file.
    EXPECT_FALSE(std::get<CommandLine>(from_file).print_job);
    EXPECT_EQ(std::get<CommandLine>(from_file).job.to_json(), printed.job.to_json());
    // The job file says everything: other options do not go with it.
    EXPECT_EQ(std::get<int>(parse({"--job", path.c_str(), "--frames", "3"})), EXIT_USAGE);
    EXPECT_EQ(std::get<int>(parse({"--job", "/nonexistent/job.json"})), EXIT_USAGE);
}

}  // namespace
