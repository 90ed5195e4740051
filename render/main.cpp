// vistrace-render: runs the plug-in through the emulated host on a built-in
// test pattern and writes the monitor as a PNG.
#include <spng.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"
#include "emuhost/rgb_conversion.h"
#include "host/filter_table.h"

namespace {

HostFrame colour_bars_75(int32_t width, int32_t height) {
    static const uint8_t BARS[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    HostFrame frame = HostFrame::with_margin(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* bar = BARS[x * 7 / width];
            frame.at(x, y) = rgb_to_yc(bar[0], bar[1], bar[2]);
        }
    }
    return frame;
}

bool write_png(const std::string& path, const HostFrame& frame) {
    std::vector<uint8_t> rgb(static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height()) * 3);
    size_t i = 0;
    for (int32_t y = 0; y < frame.height(); ++y) {
        for (int32_t x = 0; x < frame.width(); ++x) {
            const RgbPixel p = yc_to_rgb(frame.at(x, y));
            rgb[i++] = p.r;
            rgb[i++] = p.g;
            rgb[i++] = p.b;
        }
    }
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return false;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(ctx, file);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(frame.width());
    ihdr.height = static_cast<uint32_t>(frame.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    const int error = spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(ctx);
    const bool closed = std::fclose(file) == 0;
    if (error != 0 || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Draws the vistrace monitor of a built-in 75% colour bar pattern into a PNG file."};
    std::string output = "vistrace.png";
    int32_t width = 720, height = 576;
    bool vectorscope = false, rgb = false, vertical = false, position = false;
    app.add_option("-o,--output", output, "PNG file to write")->capture_default_str();
    app.add_option("--size-width", width, "pattern width")->check(CLI::Range(1, 8192))->capture_default_str();
    app.add_option("--size-height", height, "pattern height")->check(CLI::Range(1, 8192))->capture_default_str();
    app.add_flag("--vectorscope", vectorscope, "draw the vectorscope");
    app.add_flag("--rgb", rgb, "waveform of R, G, B");
    app.add_flag("--vertical", vertical, "measure columns instead of rows");
    app.add_flag("--position", position, "mark the measured lines on the picture");
    CLI11_PARSE(app, argc, argv);

    EmulatedHost host(GetFilterTable());
    host.set_check(CHECK_VECTORSCOPE, vectorscope ? 1 : 0);
    host.set_check(CHECK_RGB, rgb ? 1 : 0);
    host.set_check(CHECK_VERTICAL, vertical ? 1 : 0);
    host.set_check(CHECK_POSITION, position ? 1 : 0);
    host.init();
    HostFrame edit = colour_bars_75(width, height);
    HostFrame temp = HostFrame::with_margin(width, height);
    const EmulatedHost::Outcome outcome = host.process(0, edit, temp);
    host.exit();
    if (!write_png(output, outcome.result_in_temp ? temp : edit)) {
        std::fprintf(stderr, "vistrace-render: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
