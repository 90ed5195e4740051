#include "scope/driver.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "canvas/draw.h"
#include "host/filter_settings.h"
#include "host/lifecycle.h"
#include "scope/trace_cursor.h"
#include "scope/vectorscope.h"
#include "scope/waveform.h"

namespace {

// Frames the host is asked to keep at hand: the whole window either side.
constexpr int32_t CACHE_FRAMES = 2 * MAX_SPAN;

// Picture geometry the driver can address: at least one pixel, rows that do
// not overlap, and no more rows than the host's buffers hold.
bool addressable(const FrameRequest& request) {
    return request.edit_image != nullptr && request.temp_image != nullptr && request.width > 0 &&
           request.height > 0 && request.stride >= request.width && request.max_height >= request.height;
}

YcImage image_of(YcPixel* pixels, const FrameRequest& request) {
    return YcImage{pixels, request.width, request.height, request.stride};
}

// Inverts the low twelve bits of Y on every pixel of the measured lines.
void mark_lines(const YcImage& picture, const ScopeSettings& settings) {
    const int32_t end = settings.first_line + settings.line_count;
    if (settings.vertical()) {
        for (int32_t y = 0; y < picture.height; ++y) {
            YcPixel* row = picture.row(y);
            for (int32_t x = settings.first_line; x < end; ++x) row[x].y ^= 0x0FFF;
        }
    } else {
        for (int32_t y = settings.first_line; y < end; ++y) {
            YcPixel* row = picture.row(y);
            for (int32_t x = 0; x < picture.width; ++x) row[x].y ^= 0x0FFF;
        }
    }
}

// The image of frame current + offset, or null when the host has none. A
// number past the 32-bit range names no frame and is not asked for.
YcPixel* window_frame(FilterInstance* instance, const FrameRequest& request, int32_t offset) {
    if (offset == 0) return request.edit_image;
    const int64_t number = int64_t{request.frame} + offset;
    if (number < INT32_MIN || number > INT32_MAX) return nullptr;
    return instance->services->get_cached_frame(instance, request.edit_handle, static_cast<int32_t>(number));
}

void draw_waveform(FilterInstance* instance, const FrameRequest& request, const YcImage& canvas,
                   const ScopeSettings& settings) {
    const bool rgb = settings.family() == ScopeFamily::RgbWaveform;
    const float scale = wave_scale(settings.vertical() ? canvas.width : canvas.height, rgb);
    draw_wave_graticule(canvas, settings);
    // Without its scratch rows the RGB waveform keeps its graticule and traces nothing.
    const RgbRowBuffer* rows = rgb ? rgb_row_buffer_for(request.width, request.height) : nullptr;
    if (rgb && rows == nullptr) return;
    for (int32_t k = -settings.span; k <= settings.span; ++k) {
        YcPixel* pixels = window_frame(instance, request, k);
        if (pixels == nullptr) continue;
        WaveSource source{image_of(pixels, request), RgbImage{}};
        if (rgb) {
            for (int32_t r = 0; r < request.height; ++r) {
                instance->services->convert_row_to_rgb(rows->row(r), source.yc.row(r), request.width);
            }
            source.rgb = rows->view(request.width, request.height);
        }
        trace_waveform_lines(canvas, source, settings.first_line, settings.line_count, settings, scale, trace_cursor);
    }
}

void draw_vectorscope(FilterInstance* instance, const FrameRequest& request, const YcImage& canvas,
                      const ScopeSettings& settings) {
    const VectorGeometry geometry = compute_vector_geometry(canvas.width, canvas.height);
    draw_vector_graticule(canvas, geometry, settings.track_guide1, settings.track_guide2, settings.check_ccir601);
    const bool vertical = settings.vertical();
    // Marking painted pixels pays once the samples outnumber a sixteenth of the canvas.
    const int64_t samples_per_frame = int64_t{settings.line_count} * (vertical ? canvas.height : canvas.width);
    std::optional<LonePointMarks> marks;
    if (settings.no_join && samples_per_frame * 16 >= int64_t{canvas.width} * canvas.height) marks.emplace(canvas);
    for (int32_t k = -settings.span; k <= settings.span; ++k) {
        YcPixel* pixels = window_frame(instance, request, k);
        if (pixels == nullptr) continue;
        const YcImage frame = image_of(pixels, request);
        const int32_t samples = vertical ? frame.height : frame.width;
        const intptr_t step = vertical ? frame.stride : 1;  // pixels from one sample to the next
        for (int32_t line = settings.first_line; line < settings.first_line + settings.line_count; ++line) {
            const YcPixel* first = vertical ? frame.pixels + line : frame.row(line);
            trace_vector_line(canvas, geometry, first, step, samples, settings, trace_cursor);
        }
    }
}

}  // namespace

ScopeSettings decode_scope_settings(const int32_t* track, const int32_t* check, int32_t width, int32_t height) {
    ScopeSettings settings{};
    settings.track_x = track[TRACK_X];
    settings.track_y = track[TRACK_Y];
    settings.track_width = track[TRACK_WIDTH];
    settings.track_span = track[TRACK_SPAN];
    settings.track_channels = track[TRACK_CHANNELS];
    settings.track_guide1 = track[TRACK_GUIDE1];
    settings.track_guide2 = track[TRACK_GUIDE2];
    settings.check_vectorscope = check[CHECK_VECTORSCOPE];
    settings.check_rgb = check[CHECK_RGB];
    settings.check_vertical = check[CHECK_VERTICAL];
    settings.check_position = check[CHECK_POSITION];
    settings.check_round8 = check[CHECK_ROUND8];
    settings.check_ccir601 = check[CHECK_CCIR601];
    settings.check_no_join = check[CHECK_NO_JOIN];
    settings.check_invert = check[CHECK_INVERT];
    settings.check_guides = check[CHECK_GUIDES];

    settings.invert = is_on(settings.check_invert);
    settings.no_join = is_on(settings.check_no_join);
    settings.sample_mask = is_on(settings.check_round8) ? 0xFFF0 : 0xFFFF;
    settings.channel_mask = decode_channel_mask(settings.track_channels);
    // The host caches MAX_SPAN frames to each side; a wider window would ask for frames it does not hold.
    settings.span = settings.track_span < 0 ? 0 : (settings.track_span > MAX_SPAN ? MAX_SPAN : settings.track_span);
    const LineSelection lines = settings.vertical() ? select_lines(settings.track_x, settings.track_width, width)
                                                    : select_lines(settings.track_y, settings.track_width, height);
    settings.first_line = lines.first_line;
    settings.line_count = lines.line_count;
    return settings;
}

extern "C" int32_t process_frame(FilterInstance* instance, FrameRequest* request) {
    if (instance == nullptr || request == nullptr || instance->services == nullptr) return 1;
    HostServices& services = *instance->services;
    if (services.query_saving(request) != 0) return 1;
    services.set_cache_size(instance, request->stride, request->max_height, CACHE_FRAMES, 0);
    if (!addressable(*request) || instance->track_values == nullptr || instance->check_values == nullptr) return 1;

    const ScopeSettings settings =
        decode_scope_settings(instance->track_values, instance->check_values, request->width, request->height);
    if (is_on(settings.check_position)) {
        mark_lines(image_of(request->edit_image, *request), settings);
        return 1;
    }

    const YcImage canvas = image_of(request->temp_image, *request);
    clear_canvas(canvas, settings.invert);
    if (settings.family() == ScopeFamily::Vectorscope) {
        draw_vectorscope(instance, *request, canvas, settings);
    } else {
        draw_waveform(instance, *request, canvas, settings);
    }
    std::swap(request->edit_image, request->temp_image);
    return 1;
}
