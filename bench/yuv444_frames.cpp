/*
 * Reads raw planar frames and converts them into host pixels. Loading a file repeats the
 * single-frame read, which fills a shared scratch buffer and converts only once a whole frame has
 * arrived.
 */
#include "bench/yuv444_frames.h"

namespace {

// (value - offset) * 4096 / range, rounded half away from zero.
int16_t to_host_level(int32_t value, int32_t offset, int32_t range) {
    const int32_t scaled = (value - offset) * 4096;
    // Integer division truncates toward zero, so a negative value is negated, rounded and negated
    // back. Luma 17 gives (4096 + 109) / 219 = 19, and luma 15 gives -19.
    return static_cast<int16_t>(scaled >= 0 ? (scaled + range / 2) / range : -((-scaled + range / 2) / range));
}

}  // namespace

size_t yuv444_frame_bytes(int32_t width, int32_t height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

void yuv444_to_host(const uint8_t* planes, HostFrame& frame) {
    const size_t plane = static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height());
    const uint8_t* y_plane = planes;
    const uint8_t* cb_plane = planes + plane;
    const uint8_t* cr_plane = planes + 2 * plane;
    for (int32_t y = 0; y < frame.height(); ++y) {
        YcPixel* row = &frame.at(0, y);
        // The planes are packed at the picture width, while the host row is found through the
        // frame itself.
        const size_t start = static_cast<size_t>(y) * static_cast<size_t>(frame.width());
        for (int32_t x = 0; x < frame.width(); ++x) {
            const size_t i = start + static_cast<size_t>(x);
            row[x] = YcPixel{to_host_level(y_plane[i], 16, 219), to_host_level(cb_plane[i], 128, 224),
                             to_host_level(cr_plane[i], 128, 224)};
        }
    }
}

bool read_yuv444_frame(std::FILE* file, std::vector<uint8_t>& planes, HostFrame& frame) {
    planes.resize(yuv444_frame_bytes(frame.width(), frame.height()));
    // A partial last frame counts as the end: planes may have changed, but frame has not.
    if (std::fread(planes.data(), 1, planes.size(), file) != planes.size()) return false;
    yuv444_to_host(planes.data(), frame);
    return true;
}

std::vector<HostFrame> load_yuv444_frames(const std::string& path, int32_t width, int32_t height, int32_t count) {
    std::vector<HostFrame> frames;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return frames;
    std::vector<uint8_t> planes;
    for (int32_t n = 0; n < count; ++n) {
        // Each pass needs its own frame, since the finished one is moved into the list.
        HostFrame frame = HostFrame::with_margin(width, height);
        if (!read_yuv444_frame(file, planes, frame)) break;
        frames.push_back(std::move(frame));
    }
    std::fclose(file);
    return frames;
}
