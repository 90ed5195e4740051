/*
 * Compares a rendered frame pixel by pixel with a PNG stored under the fixtures directory, or
 * rewrites that PNG when the environment asks for it. matches_golden() loads the fixture through
 * read_fixture(), checks the size and then the components, and on a mismatch saves the frame as a
 * viewable picture. write_png() serves both uses: exact 16-bit YC for fixtures, converted 8-bit
 * RGB for people to look at.
 */
#include "tests/support/golden.h"

#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "emuhost/rgb_conversion.h"

using namespace vistrace;

namespace {

std::filesystem::path fixture_path(const std::string& name) {
    return std::filesystem::path(VISTRACE_SOURCE_DIR) / "tests" / "fixtures" / (name + ".png");
}

bool write_png(const std::filesystem::path& path, const HostFrame& frame, bool exact) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < frame.height(); ++y) {
        for (int32_t x = 0; x < frame.width(); ++x) {
            const YcPixel& p = frame.at(x, y);
            if (exact) {
                // Adding 32768 moves the signed range onto 0 to 65535, so zero is stored as 32768
                // and no value is lost. The red, green and blue samples of the PNG thus carry Y,
                // Cb and Cr.
                for (int16_t c : {p.y, p.cb, p.cr}) {
                    // libspng takes and gives 16-bit samples in host byte order.
                    const uint16_t v = static_cast<uint16_t>(c + 32768);
                    uint8_t sample[2];
                    std::memcpy(sample, &v, 2);
                    bytes.insert(bytes.end(), sample, sample + 2);
                }
            } else {
                const RgbPixel rgb = yc_to_rgb(p);
                bytes.insert(bytes.end(), {rgb.r, rgb.g, rgb.b});
            }
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(ctx, file);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(frame.width());
    ihdr.height = static_cast<uint32_t>(frame.height());
    ihdr.bit_depth = exact ? 16 : 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    const int error = spng_encode_image(ctx, bytes.data(), bytes.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(ctx);
    // fclose() comes first so that the file is closed even after a failed encode, and its result
    // counts because buffered data may fail to reach the disk at that point.
    return std::fclose(file) == 0 && error == 0;
}

// Reads a fixture back as YC pixels, row-major; false when missing or unreadable.
bool read_fixture(const std::filesystem::path& path, int32_t& width, int32_t& height, std::vector<YcPixel>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, file);
    spng_ihdr ihdr{};
    size_t size = 0;
    std::vector<uint8_t> bytes;
    // The checks run in order and stop at the first failure. The depth test also keeps out the
    // 8-bit pictures that write_png() makes for viewing.
    bool good = spng_get_ihdr(ctx, &ihdr) == 0 && ihdr.bit_depth == 16 &&
                ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size) == 0;
    if (good) {
        bytes.resize(size);
        good = spng_decode_image(ctx, bytes.data(), size, SPNG_FMT_PNG, 0) == 0;
    }
    spng_ctx_free(ctx);
    std::fclose(file);
    if (!good) return false;
    width = static_cast<int32_t>(ihdr.width);
    height = static_cast<int32_t>(ihdr.height);
    pixels.clear();
    auto sample = [&bytes](size_t i) {
        uint16_t v;
        std::memcpy(&v, &bytes[i], 2);
        return static_cast<int16_t>(v - 32768);
    };
    // Six bytes make a pixel. Adding 5 to i instead of subtracting it from size() avoids unsigned
    // wrap-around on an empty buffer.
    for (size_t i = 0; i + 5 < bytes.size(); i += 6) pixels.push_back(YcPixel{sample(i), sample(i + 2), sample(i + 4)});
    return true;
}

}  // namespace

::testing::AssertionResult matches_golden(const HostFrame& frame, const std::string& name) {
    const std::filesystem::path path = fixture_path(name);
    const char* update = std::getenv("VISTRACE_UPDATE_GOLDEN");
    // Just the exact value 1 rewrites the fixture, and then nothing is compared, so the result is
    // a success if the file can be written.
    if (update != nullptr && std::string(update) == "1") {
        if (!write_png(path, frame, true)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "rewrote " << path;
    }
    int32_t width = 0, height = 0;
    std::vector<YcPixel> expected;
    if (!read_fixture(path, width, height, expected)) {
        return ::testing::AssertionFailure() << "cannot read fixture " << path
                                             << " (run with VISTRACE_UPDATE_GOLDEN=1 to create it)";
    }
    // A relative path, so the picture lands in the working directory of the test run.
    const std::string actual_png = name + ".actual.png";
    // Must precede the loops, which walk the fixture's width and height and use the same x and y
    // to index the frame.
    if (width != frame.width() || height != frame.height()) {
        write_png(actual_png, frame, false);
        return ::testing::AssertionFailure() << name << ": fixture is " << width << "x" << height << ", frame is "
                                             << frame.width() << "x" << frame.height();
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const YcPixel& want = expected[static_cast<size_t>(x + y * width)];
            const YcPixel& got = frame.at(x, y);
            if (want.y != got.y || want.cb != got.cb || want.cr != got.cr) {
                write_png(actual_png, frame, false);
                return ::testing::AssertionFailure()
                       << name << ": first difference at (" << x << ", " << y << "): expected (" << want.y << ", "
                       << want.cb << ", " << want.cr << "), got (" << got.y << ", " << got.cb << ", " << got.cr
                       << "); actual frame written to " << std::filesystem::absolute(actual_png);
            }
        }
    }
    return ::testing::AssertionSuccess();
}
