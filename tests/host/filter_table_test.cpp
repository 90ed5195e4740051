/*
 * Pins the contents of the table through which a host learns about the filter: its flags, name,
 * ranges, defaults, callbacks, labels and information text. The tests read the static table
 * directly and run no frame, so a change to what a host sees shows up here first.
 */
#include "host/filter_table.h"

#include <gtest/gtest.h>

#include <string>

#include "host/filter_settings.h"
#include "vistrace_version.h"

using namespace vistrace;

namespace {

// Compares addresses, not contents.
TEST(FilterTable, IsTheSameTableOnEveryCall) { EXPECT_EQ(GetFilterTable(), GetFilterTable()); }

TEST(FilterTable, DescribesSevenTrackbarsAndNineCheckboxes) {
    const FilterTable& table = *GetFilterTable();
    EXPECT_EQ(table.flags, 0x00081000);
    EXPECT_STREQ(table.name, "vadi");
    // The counts are asserted, not just expected, because the loops below index the table's arrays
    // up to them.
    ASSERT_EQ(table.track_count, 7);
    ASSERT_EQ(table.check_count, 9);
    // The three arrays run in trackbar order. Entry 2 is the width: default 1, range 1 to 856.
    const int32_t defaults[] = {100, 100, 1, 0, 0, 100, 200};
    const int32_t minimums[] = {0, 0, 1, 0, 0, 0, 0};
    const int32_t maximums[] = {855, 575, 856, 5, 3, 4095, 4095};
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.track_defaults[i], defaults[i]);
        EXPECT_EQ(table.track_minimums[i], minimums[i]);
        EXPECT_EQ(table.track_maximums[i], maximums[i]);
    }
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(table.check_defaults[i], 0) << i;
    EXPECT_NE(table.process, nullptr);
    EXPECT_NE(table.init, nullptr);
    EXPECT_NE(table.exit, nullptr);
    EXPECT_NE(table.information, nullptr);
    // The host fills these in its own copy; the static table leaves them zero.
    EXPECT_EQ(table.track_values, nullptr);
    EXPECT_EQ(table.check_values, nullptr);
    EXPECT_EQ(table.services, nullptr);
}

TEST(FilterTable, LabelsAreShiftJisBytes) {
    const FilterTable& table = *GetFilterTable();
    // The literal is split before a digit because a hex escape takes in each hex digit that
    // follows: \xc0 and 1 written together would read as \xc01, which does not fit a char.
    const char* const tracks[] = {"X", "Y", "\x95\x9d", "\x91\x4f\x8c\xe3", "\x95\x5c\x8e\xa6",
                                  "\x96\xda\x88\xc0" "1", "\x96\xda\x88\xc0" "2"};
    const char* const checks[] = {
        "\x90\x46\x83\x78\x83\x4e\x83\x67\x83\x8b\x95\x5c\x8e\xa6",
        "RGB\x95\x5c\x8e\xa6",
        "\x8f\x63\x95\xfb\x8c\xfc\x95\x5c\x8e\xa6",
        "\x88\xca\x92\x75\x95\x5c\x8e\xa6",
        "YCbCr\x82\xf0" "8bit\x90\xb8\x93\x78\x82\xc9\x8a\xdb\x82\xdf\x82\xe9",
        "\x95\xe2\x8f\x95\x90\xfc\x82\xf0" "CCIR601\x97\x70\x82\xc9\x82\xb7\x82\xe9",
        "\x93\x5f\x82\xcc\x8a\xd4\x82\xf0\x90\xfc\x82\xc5\x82\xc2\x82\xc8\x82\xaa\x82\xc8\x82\xa2",
        "BW\x94\xbd\x93\x5d\x95\x5c\x8e\xa6",
        "\x96\xda\x88\xc0\x90\xfc\x95\x5c\x8e\xa6",
    };
    // Going through std::string compares the bytes up to the NUL; comparing the bare pointers
    // would compare addresses.
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(std::string(table.track_labels[i]), tracks[i]) << "trackbar " << i;
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(std::string(table.check_labels[i]), checks[i]) << "checkbox " << i;
    // The width label is exactly two bytes and a NUL: not UTF-8, not UTF-16.
    EXPECT_EQ(std::string(table.track_labels[TRACK_WIDTH]).size(), 2u);
}

// The host shows this text in its plug-in list; it ends with the release's version.
TEST(FilterTable, InformationNamesTheFilterAndEndsWithTheVersion) {
    // The version comes from the build's macro, so a new release needs no edit here.
    EXPECT_EQ(std::string(GetFilterTable()->information),
              std::string("vadi: waveform monitor and vectorscope (vistrace) ") + VISTRACE_VERSION);
}

}  // namespace
