// The release readmes describe every setting of the filter under the label
// the host shows, so a Japanese user finds each one by its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/filter_table.h"
#include "render/base/shift_jis.h"

using namespace vistrace;

namespace {

// Returns an empty string when the file cannot be opened, which the caller has to check. Binary
// mode keeps the line ends as they are in the file.
std::string read_readme(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(VISTRACE_SOURCE_DIR) / "packaging" / name;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The parameter is the file name of one readme in the packaging folder.
class Readme : public testing::TestWithParam<const char*> {};

TEST_P(Readme, NamesEveryLabelOfTheFilterTable) {
    const std::string text = read_readme(GetParam());
    ASSERT_FALSE(text.empty()) << GetParam();
    const auto& table = *GetFilterTable();
    for (int32_t i = 0; i < table.track_count; ++i) {
        // The table holds Shift_JIS bytes and the readme is UTF-8, so a label has to be converted
        // before it can be found.
        EXPECT_NE(text.find(shift_jis_to_utf8(table.track_labels[i])), std::string::npos)
            << "trackbar " << i << ": " << shift_jis_to_utf8(table.track_labels[i]);
    }
    for (int32_t i = 0; i < table.check_count; ++i) {
        EXPECT_NE(text.find(shift_jis_to_utf8(table.check_labels[i])), std::string::npos)
            << "checkbox " << i << ": " << shift_jis_to_utf8(table.check_labels[i]);
    }
}

TEST_P(Readme, StatesItsEncodingVersionAndLicence) {
    const std::string text = read_readme(GetParam());
    // The head of the readme ends at the first two blank lines in a row. Without them find gives
    // npos and the whole text is taken.
    const std::string first_lines = text.substr(0, text.find("\n\n\n"));
    // The source readme carries the placeholder, not a version number.
    EXPECT_NE(first_lines.find("@VERSION@"), std::string::npos);
    EXPECT_NE(first_lines.find("UTF-8"), std::string::npos);
    EXPECT_NE(text.find("MIT"), std::string::npos);
    EXPECT_NE(text.find("vistrace.auf"), std::string::npos);
}

// Runs both tests above once for each language.
INSTANTIATE_TEST_SUITE_P(Release, Readme, testing::Values("README-ja.txt", "README-en.txt"));

}  // namespace
