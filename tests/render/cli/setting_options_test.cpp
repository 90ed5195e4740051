/*
 * Checks the command-line options that stand for the filter's trackbars and checkboxes, from the
 * parsed text to the state an emulated host ends up with. Apart from the help test, the tests go
 * through parse(), which returns the values and the error text together, so a test settles the
 * error before it trusts the values. Where the outcome in the plug-in's terms matters,
 * apply_settings() carries the parsed values into an EmulatedHost.
 */
#include "render/cli/setting_options.h"

#include <gtest/gtest.h>

#include "host/filter_table.h"

using namespace vistrace;

namespace {

// Parses `arguments` after the program name with the setting options alone.
struct Parsed {
    SettingValues values;
    std::string error;  // empty when the command line was accepted
};
// Takes the arguments by value because it puts the program name in front of them. A refusal comes
// back as text in `error`, not as an exception, and the values may then be only partly filled.
Parsed parse(std::vector<std::string> arguments) {
    CLI::App app;
    Parsed parsed;
    add_setting_options(app, parsed.values);
    // Must come before the pointers are taken: argv borrows from these strings, and a later
    // insertion could move them.
    arguments.insert(arguments.begin(), "vistrace-render");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        parsed.error = e.what();
    }
    return parsed;
}

TEST(SettingOptions, StartAtTheFilterTablesDefaults) {
    const FilterTable& table = *GetFilterTable();
    const Parsed parsed = parse({});
    ASSERT_EQ(parsed.error, "");
    for (int32_t i = 0; i < TRACK_COUNT; ++i) EXPECT_EQ(parsed.values.tracks[static_cast<size_t>(i)], table.track_defaults[i]);
    // The table keeps checkbox defaults as integers, and 1 alone counts as ticked.
    for (int32_t i = 0; i < CHECK_COUNT; ++i) EXPECT_EQ(parsed.values.checks[static_cast<size_t>(i)], table.check_defaults[i] == 1);
}

TEST(SettingOptions, EverySettingHasItsOption) {
    const Parsed parsed = parse({"--x", "855", "--y", "0", "--width", "856", "--span", "5", "--channels", "3",
                                 "--guide1", "4095", "--guide2", "0", "--vectorscope", "--rgb", "--vertical",
                                 "--position", "--round8", "--ccir601", "--no-join", "--invert", "--guides"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.values.tracks, (std::array<int32_t, TRACK_COUNT>{855, 0, 856, 5, 3, 4095, 0}));
    // --no-join stores true like the other flags, so its entry is not negated.
    EXPECT_EQ(parsed.values.checks, (std::array<bool, CHECK_COUNT>{true, true, true, true, true, true, true, true, true}));

    EmulatedHost host(GetFilterTable());
    apply_settings(parsed.values, host);
    EXPECT_EQ(host.track(TRACK_X), 855);
    EXPECT_EQ(host.track(TRACK_SPAN), 5);
    EXPECT_EQ(host.check(CHECK_GUIDES), 1);
}

TEST(SettingOptions, ACheckboxIsTickedOnceAndCanBeCleared) {
    // A repeated flag stays at 1, and the later spelling wins: --rgb followed by --rgb=0 ends
    // cleared.
    const Parsed twice = parse({"--vectorscope", "--vectorscope", "--rgb", "--rgb=0", "--invert=1"});
    ASSERT_EQ(twice.error, "");
    EmulatedHost host(GetFilterTable());
    apply_settings(twice.values, host);
    EXPECT_EQ(host.check(CHECK_VECTORSCOPE), 1);  // not counted up to 2, which the plug-in reads as off
    EXPECT_EQ(host.check(CHECK_RGB), 0);
    EXPECT_EQ(host.check(CHECK_INVERT), 1);
    EXPECT_EQ(parse({"--guides=2"}).error, "--guides: 2 is not a checkbox value (0 or 1)");
}

TEST(SettingOptions, ValuesOutsideATrackbarsRangeAreRefused) {
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--x", "8192"}, "--x: 8192 is outside the range 0..8191"},
        {{"--width", "0"}, "--width: 0 is outside the range 1..8192"},
        {{"--span", "6"}, "--span: 6 is outside the range 0..5"},
        {{"--guide1", "-1"}, "--guide1: -1 is outside the range 0..4095"},
        {{"--channels", "two"}, "--channels: two is outside the range 0..3"},
    };
    // Numeric cases sit one step beyond an end of the range, and a word in place of a number gets
    // the same message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const Parsed parsed = parse(c.arguments);
        // Compares the start of the error, so text may follow the range. An empty error yields an
        // empty substring and fails the comparison instead of throwing.
        EXPECT_EQ(parsed.error.substr(0, std::string(c.message).size()), c.message) << parsed.error;
    }
}

TEST(SettingOptions, HelpShowsTheLabelsInUtf8WithTheirMeaning) {
    CLI::App app;
    SettingValues values;
    add_setting_options(app, values);
    const std::string help = app.help();
    EXPECT_NE(help.find("\"\xe5\xb9\x85\" (width): number of selected rows or columns"), std::string::npos) << help;
    EXPECT_NE(help.find("\"\xe8\x89\xb2\xe3\x83\x99\xe3\x82\xaf\xe3\x83\x88\xe3\x83\xab\xe8\xa1\xa8\xe7\xa4\xba\" "
                        "(colour vector display)"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("0..855"), std::string::npos);
}

}  // namespace
