/*
 * Checks that output is gathered under the path plus ".part" and gets its real name only through
 * finish(), and that an object dropped before that leaves neither name on disk.
 */
#include "render/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

TEST(OutputFile, AppearsOnlyWhenFinishedAndSurvivesAMove) {
    const std::string path = testing::TempDir() + "/output_file_moved.txt";
    // A file left at this path by an earlier run would spoil the check below that nothing appears
    // there before finish().
    std::filesystem::remove(path);
    std::optional<OutputFile> kept;
    {
        Result<OutputFile> created = OutputFile::create(path, "test");
        ASSERT_TRUE(created.ok()) << created.error();
        // The moved-from file goes out of scope here and must not drop the .part.
        kept.emplace(std::move(created.value()));
    }
    ASSERT_TRUE(std::filesystem::exists(path + ".part"));
    std::fputs("done\n", kept->stream());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(kept->finish().ok());
    kept.reset();
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // The file is read after the object is gone, so its destruction must leave a finished file in
    // place.
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    EXPECT_EQ(line, "done");
    std::filesystem::remove(path);
}

TEST(OutputFile, DroppedUnfinished) {
    const std::string path = testing::TempDir() + "/output_file_dropped.txt";
    { ASSERT_TRUE(OutputFile::create(path, "test").ok()); }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

}  // namespace
