/*
 * Checks how a format is picked for a path. An input is probed first, so its leading bytes can
 * overrule its name, and the probe then selects the format; an output is judged by its path alone,
 * as it need not exist yet. Paths that no format takes, and directories given as input, must fail
 * with a message that says what to name instead. The last case keeps both format lists consistent
 * with the lookups by name.
 */
#include "render/media/format_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace vistrace;

namespace {

namespace fs = std::filesystem;

class InputFormats : public testing::Test {
protected:
    void SetUp() override {
        // A folder of this test's own: ctest runs the cases at once, and other checkouts may too.
        folder_ = fs::path(testing::TempDir()) /
                  ("format_registry_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The stream is a temporary that closes at the end of its statement, so the bytes are on file
    // before the path is probed. The path is returned so that a table row can create its file in
    // place.
    std::string file(const std::string& name, std::string_view bytes) const {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A function that returns a value cannot use ASSERT, so a failed probe is reported here and
    // then gives an empty name, which matches no row.
    std::string_view format_of(const std::string& path) const {
        const Result<InputProbe> probe = InputProbe::of(path);
        EXPECT_TRUE(probe.ok()) << probe.error();
        return probe.ok() ? input_format_of(probe.value()).name : "";
    }

    fs::path folder_;
};

// What a file starts with outweighs its name; a name counts where the file says nothing.
TEST_F(InputFormats, AreRecognisedBySignatureThenName) {
    // The 8 bytes of the PNG signature and four of filler.
    const std::string_view png_start("\x89PNG\r\n\x1a\n....", 12);
    const struct {
        std::string path;
        std::string_view format;
    } cases[] = {
        {"", "pattern"},
        {"-", "y4m"},
        {(folder_ / "frames-%04d.png").string(), "png-sequence"},
        {(folder_ / "frames-%04d.PNG").string(), "png-sequence"},
        {(folder_ / "frames-%04d.jpg").string(), "image-sequence"},
        {file("picture.y4m", png_start), "png"},
        {file("stream.mp4", "YUV4MPEG2 W2 H2"), "y4m"},
        {file("stream.Y4M", "not a signature"), "y4m"},
        {file("short.png", "\x89PN"), "libav"},
        {file("clip.mp4", "....ftypisom"), "libav"},
        {(folder_ / "missing.mp4").string(), "y4m"},  // not a regular file: read as a pipe's Y4M
    };
    // The numbered patterns are recognised though no such file exists. short.png has only three
    // bytes of the signature, and its extension alone does not make it a png: it goes to libav.
    for (const auto& c : cases) EXPECT_EQ(format_of(c.path), c.format) << c.path;
}

TEST_F(InputFormats, ADirectoryIsRefusedWithTheSequenceToName) {
    const Result<InputProbe> probe = InputProbe::of(folder_.string());
    ASSERT_FALSE(probe.ok());
    // The suggested pattern is built on the folder that was given, so the user can copy it from
    // the message.
    EXPECT_EQ(probe.error(), folder_.string() + ": is a directory; name a Y4M or PNG file, or a numbered PNG "
                                                "sequence such as " + folder_.string() + "/%04d.png");
}

TEST(OutputFormats, AreRecognisedByExtensionOrWholeName) {
    const struct {
        std::string_view path;
        std::string_view format;  // empty: none writes it
    } cases[] = {
        {"", "null"},          {"/dev/null", "null"},         {"-", "y4m"},
        {"out.y4m", "y4m"},    {"out.png", "png"},             {"OUT.PNG", "png"},
        {"out-%04d.png", "png-sequence"}, {"clip.mp4", "libav"}, {"clip.MKV", "libav"},
        {"clip.mov", "libav"}, {"clip.avi", ""},               {".png", ""},
        {"out.png.txt", ""},
    };
    for (const auto& c : cases) {
        // A null pointer means that no format takes the path; it is compared as the empty string
        // of the table.
        const OutputFormat* format = output_format_of(c.path);
        EXPECT_EQ(format != nullptr ? format->name : "", c.format) << c.path;
    }
}

TEST(OutputFormats, AnUnknownNameIsToldEveryFormat) {
    OutputSet outputs;
    const Result<std::unique_ptr<FrameOutput>> output = open_output(outputs, OutputRequest{.path = "x.avi"}, {});
    ASSERT_FALSE(output.ok());
    // The text is compared whole, so a change to the output formats on offer has to be made here
    // as well.
    EXPECT_EQ(output.error(), "x.avi: unknown output format; name a .mp4, .mkv or .mov file, a .png file, a numbered "
                              ".png pattern such as out-%04d.png, a .y4m file, - for Y4M on standard output, or "
                              "/dev/null");
}

TEST(Formats, AreFoundByTheirOwnNames) {
    std::set<std::string_view> names;
    for (const InputFormat& format : input_formats()) {
        EXPECT_TRUE(names.insert(format.name).second) << format.name;
        // Compares addresses: the lookup has to return the list's own entry, not a copy. With two
        // entries of one name it could find only one of them.
        EXPECT_EQ(find_input_format(format.name), &format);
    }
    // Inputs and outputs may share a name, as y4m does, so uniqueness is checked within each list.
    names.clear();
    for (const OutputFormat& format : output_formats()) {
        EXPECT_TRUE(names.insert(format.name).second) << format.name;
        EXPECT_EQ(find_output_format(format.name), &format);
    }
    EXPECT_EQ(find_input_format("gif"), nullptr);
    EXPECT_EQ(find_output_format("gif"), nullptr);
}

}  // namespace
