/*
 * Checks how the arguments of a batch become a list of videos and how the result row of each video
 * is stored and read back. The tests work on real files in a temporary folder that the fixture
 * creates and removes.
 */
#include "render/batch/batch_inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "render/batch/batch_store.h"

using namespace vistrace;

namespace {

namespace fs = std::filesystem;

class BatchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("vistrace-batch-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "lib" / "deep" / "er");
    }
    void TearDown() override { fs::remove_all(root_); }
    // Writes a small file under the root and returns its full path. The folder must exist already,
    // and the file is closed before the function returns.
    std::string touch(const std::string& name, const std::string& text = "x") {
        std::ofstream(root_ / name) << text;
        return (root_ / name).string();
    }
    fs::path root_;
};

TEST_F(BatchFolder, FoldersListsAndFilesGiveEachVideoOnceInOrder) {
    const std::string b = touch("lib/b.MXF"), a = touch("lib/deep/er/a.mp4"), c = touch("lib/c.mov");
    touch("lib/notes.txt");
    touch("lib/deep/cover.jpg");
    // The list mixes a comment, a blank line, leading spaces, a CRLF line end, paths relative to
    // the list's folder and an absolute path.
    const std::string list = touch("list.txt", "# the delivery\n\n  lib/c.mov\nlib/missing.mkv\r\n" + a + "\n");
    // b is named again as an argument of its own and must not appear twice.
    const Result<std::vector<std::string>> found = batch_inputs({(root_ / "lib").string(), list, b});
    ASSERT_TRUE(found.ok()) << found.error();
    // The folder's videos sorted by path (not its .txt or .jpg), then the list's new ones; the missing file
    // is kept, to become a row with its message.
    std::vector<std::string> sorted_folder = {b, c, a};
    std::sort(sorted_folder.begin(), sorted_folder.end());
    std::vector<std::string> want = sorted_folder;
    want.push_back((root_ / "lib/missing.mkv").string());
    EXPECT_EQ(found.value(), want);

    // A missing argument fails the whole call, unlike a missing entry inside a list.
    const Result<std::vector<std::string>> missing = batch_inputs({(root_ / "nowhere").string()});
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("nowhere: no such file or folder"), std::string::npos);
}

TEST_F(BatchFolder, RowsAreReplacedWholeAndKeyedByTheFile) {
    fs::create_directories(root_ / "results");
    const std::string folder = root_.string(), file = "/media/tape 1/clip.mov";
    EXPECT_EQ(result_path(folder, file), result_path(folder, file));
    // Two files of the same name in different folders must not share a row.
    EXPECT_NE(result_path(folder, file), result_path(folder, "/media/tape 2/clip.mov"));
    // rfind with position 0 tests for a prefix, so the stored name still begins with the video's
    // own.
    EXPECT_EQ(fs::path(result_path(folder, file)).filename().string().rfind("clip.mov-", 0), 0u);

    const nlohmann::ordered_json first = {{"file", file}, {"job", "j1"}, {"verdict", "passed"}};
    ASSERT_TRUE(write_row(folder, file, first).ok());
    ASSERT_TRUE(write_row(folder, file, {{"file", file}, {"job", "j1"}, {"verdict", "failed"}}).ok());
    ASSERT_TRUE(read_row(folder, file, "j1"));
    EXPECT_EQ((*read_row(folder, file, "j1"))["verdict"], "failed");
    // A row made for another job is no result for this one.
    EXPECT_FALSE(read_row(folder, file, "j2"));
    // One file, no temporary left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "results"), fs::directory_iterator()), 1);
}

}  // namespace
