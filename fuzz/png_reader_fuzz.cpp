// Fuzzes the PNG input: decoding any bytes as a PNG and converting the
// picture into a host frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/reader_checks.h"
#include "render/frame_input.h"
#include "render/frame_limits.h"
#include "render/png_input.h"
#include "render/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Result<Rgb16Image> decoded = decode_png(data, size);
    if (!decoded.ok()) {
        check_message(decoded.error(), "");
        return 0;
    }
    const Rgb16Image& image = decoded.value();
    if (image.width < 1 || image.width > MAX_FRAME_WIDTH || image.height < 1 || image.height > MAX_FRAME_HEIGHT) {
        reader_fault("image size outside the limits", std::to_string(image.width) + "x" + std::to_string(image.height));
    }
    if (image.rgba.size() != size_t{4} * static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
        reader_fault("samples do not match the image size", "");
    }
    HostFrame frame;
    fit_frame(frame, image.width, image.height);
    rgb16_image_to_host(image, frame);
    check_margins(frame);
    return 0;
}
