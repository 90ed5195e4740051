/*
 * Checks against a real folder that output files are written aside and take their names together
 * at commit. A case opens its targets from a set, writes through their stdio streams, then
 * commits, abandons or drops the set and compares the folder's names and contents. Devices and
 * pipes cannot be swapped in by a rename, so they are written directly and must still be what they
 * were afterwards. The fixture gives each case an empty folder, which lets the listings be
 * compared exactly.
 */
#include "render/files/output_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vistrace;

namespace {

namespace fs = std::filesystem;

class OutputSetTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / ("output_set_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of a run that never reached TearDown would show up in the listings.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string at(const std::string& name) const { return (folder_ / name).string(); }
    // Temporaries are counted too, since the iterator skips only the dot entries. Its order is
    // unspecified, hence the sort.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // A file that cannot be opened reads as an empty string, so a missing output fails the
    // comparison instead of throwing.
    static std::string contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // A failed assertion leaves only this function, not the calling test. Success means that stdio
    // took the text, which may still sit in its buffer until a flush.
    static void put(OutputTarget& target, const char* text) { ASSERT_GE(std::fputs(text, target.stream()), 0); }

    fs::path folder_;
};

TEST_F(OutputSetTest, NamesAppearOnlyAtCommitAndNothingElseRemains) {
    std::ofstream(at("old.txt")) << "old";
    // A newly created file would not usually get this mode, so finding it after the commit shows
    // that it was carried over to the replacement.
    fs::permissions(at("old.txt"), fs::perms(0640));
    OutputSet outputs;
    Result<OutputTarget*> fresh = outputs.open(at("new.txt"), "new.txt");
    Result<OutputTarget*> replaced = outputs.open(at("old.txt"), "old.txt");
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    put(*fresh.value(), "fresh");
    put(*replaced.value(), "replaced");
    EXPECT_FALSE(fresh.value()->direct());
    EXPECT_EQ(names().size(), 3u);  // old.txt and two hidden temporaries
    // The new text is in a temporary, so a reader of the old name sees the whole old file until
    // the commit.
    EXPECT_EQ(contents(at("old.txt")), "old");
    ASSERT_TRUE(outputs.commit().ok());
    EXPECT_EQ(names(), (std::vector<std::string>{"new.txt", "old.txt"}));
    EXPECT_EQ(contents(at("new.txt")), "fresh");
    EXPECT_EQ(contents(at("old.txt")), "replaced");
    EXPECT_EQ(fs::status(at("old.txt")).permissions(), fs::perms(0640));
}

TEST_F(OutputSetTest, AbandonedOrDestroyedLeavesTheFolderAsItWas) {
    std::ofstream(at("kept.txt")) << "kept";
    {
        // The inner scope ends with neither commit nor abandon, so the destructor alone has to
        // clear up. kept.txt is opened but not written: opening by itself must not truncate it.
        OutputSet outputs;
        ASSERT_TRUE(outputs.open(at("kept.txt"), "kept.txt").ok());
        Result<OutputTarget*> other = outputs.open(at("other.txt"), "other.txt");
        ASSERT_TRUE(other.ok());
        put(*other.value(), "x");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(contents(at("kept.txt")), "kept");
}

TEST_F(OutputSetTest, OneFailureCommitsNoneAndKeepsTheReason) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    OutputSet outputs;
    Result<OutputTarget*> file = outputs.open(at("a.txt"), "a.txt");
    // The second argument is the label that error messages start with, here the option together
    // with its path.
    Result<OutputTarget*> full = outputs.open("/dev/full", "--stats /dev/full");
    ASSERT_TRUE(file.ok() && full.ok());
    EXPECT_TRUE(full.value()->direct());
    put(*file.value(), "a");
    // One byte fits in stdio's buffer, so this succeeds and the device's error first shows when
    // the commit flushes.
    put(*full.value(), "b");
    const Status committed = outputs.commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error(), "--stats /dev/full: cannot write: No space left on device");
    // a.txt was written without error, yet neither it nor its temporary may remain once another
    // target has failed.
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(OutputSetTest, SymlinkIsFollowedAndKept) {
    std::ofstream(at("target.txt")) << "old";
    // This target is relative to the link's own folder, not to the working directory, and has to
    // be resolved that way. The second link is absolute and points at a file that does not exist
    // yet.
    fs::create_symlink("target.txt", at("link.txt"));
    fs::create_symlink(at("missing.txt"), at("dangling.txt"));
    OutputSet outputs;
    Result<OutputTarget*> link = outputs.open(at("link.txt"), "link.txt");
    Result<OutputTarget*> dangling = outputs.open(at("dangling.txt"), "dangling.txt");
    ASSERT_TRUE(link.ok() && dangling.ok());
    put(*link.value(), "new");
    put(*dangling.value(), "made");
    ASSERT_TRUE(outputs.commit().ok());
    // Renaming a temporary onto the link's own path would replace the link with a regular file, so
    // the rename has to go to the path it points at.
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_TRUE(fs::is_symlink(at("dangling.txt")));
    EXPECT_EQ(contents(at("target.txt")), "new");
    EXPECT_EQ(contents(at("missing.txt")), "made");
}

TEST_F(OutputSetTest, FifoIsWrittenStraightInto) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    // A FIFO opened for writing waits for a reader. Opening the reading end first, without
    // blocking, keeps this single thread from hanging in open below.
    const int reader = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OutputSet outputs;
    Result<OutputTarget*> pipe = outputs.open(at("pipe"), "pipe");
    ASSERT_TRUE(pipe.ok()) << pipe.error();
    EXPECT_TRUE(pipe.value()->direct());
    put(*pipe.value(), "through");
    ASSERT_TRUE(outputs.commit().ok());
    // The zero fill ends the string after the 7 bytes read.
    char text[16] = {};
    EXPECT_EQ(::read(reader, text, sizeof text), 7);
    EXPECT_STREQ(text, "through");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(at("pipe")));
    EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
}

TEST_F(OutputSetTest, RefusesDirectoriesAliasesAndEmptyNames) {
    std::ofstream(at("in.y4m")) << "input";
    fs::create_symlink("in.y4m", at("in-link.y4m"));
    fs::create_directory(at("folder"));
    OutputSet outputs;
    // Inputs are registered by file identity, not by path, which is how the symlink to in.y4m is
    // caught below.
    outputs.add_input(identity_of(at("in.y4m")).value(), "in.y4m");
    const Result<OutputTarget*> over_input = outputs.open(at("in-link.y4m"), "-o in-link.y4m");
    ASSERT_FALSE(over_input.ok());
    EXPECT_NE(over_input.error().find("-o in-link.y4m and in.y4m are the same file"), std::string::npos);
    ASSERT_TRUE(outputs.open(at("out.y4m"), "-o out.y4m").ok());
    // The same file spelled differently, while nothing exists yet under its final name. Comparing
    // path texts, or looking only at existing files, would miss the clash.
    const Result<OutputTarget*> twice = outputs.open(folder_.string() + "/./out.y4m", "--stats ./out.y4m");
    ASSERT_FALSE(twice.ok());
    EXPECT_NE(twice.error().find("--stats ./out.y4m and -o out.y4m are the same file"), std::string::npos);
    const Result<OutputTarget*> folder = outputs.open(at("folder"), "-o folder");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "-o folder: is a directory; name a file");
    EXPECT_FALSE(outputs.open("", "--stats").ok());
    // Removes the temporary of out.y4m now, so the listing below holds only what the test itself
    // made.
    outputs.abandon();
    EXPECT_EQ(contents(at("in.y4m")), "input");
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "in-link.y4m", "in.y4m"}));
}

TEST_F(OutputSetTest, TemporariesAreRemovedAsFromASignalHandler) {
    OutputSet outputs;
    Result<OutputTarget*> target = outputs.open(at("out.y4m"), "out.y4m");
    ASSERT_TRUE(target.ok());
    EXPECT_EQ(names().size(), 1u);
    // Called without the set, which is still alive and still holds its target, so the temporaries
    // have to be known outside it.
    temporary_files::remove_all();
    EXPECT_TRUE(names().empty());
}

}  // namespace
