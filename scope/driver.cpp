// process_frame, the processing callback: the spine of every frame, on the
// module's instance or on one of the caller's own.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "canvas/draw.h"
#include "host/callbacks.h"
#include "host/filter_settings.h"
#include "host/lifecycle.h"
#include "scope/split_frame.h"
#include "scope/trace_scratch.h"
#include "scope/vector_geometry.h"
#include "scope/vector_graticule.h"
#include "scope/vector_trace.h"
#include "scope/waveform_graticule.h"
#include "scope/waveform_scale.h"
#include "scope/waveform_trace.h"

namespace vistrace {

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

// Whether the canvas shares memory with the image of a traced frame: a host
// may hand its spare buffer back as a frame. The traces then read what the
// monitor has painted so far, which a plane painted apart from the canvas
// cannot show, so such a frame is traced straight onto the canvas.
bool overlaps_canvas(const YcImage& canvas, const YcPixel* frame) {
    const auto begin = reinterpret_cast<uintptr_t>(canvas.pixels);
    const auto other = reinterpret_cast<uintptr_t>(frame);
    const uintptr_t bytes = sizeof(YcPixel) * static_cast<uintptr_t>(canvas.stride) * static_cast<uintptr_t>(canvas.height);
    return other < begin + bytes && begin < other + bytes;
}

// Whether the samples of one frame cover enough of the canvas to pay for a
// plane (clearing and resolving it); fewer are traced straight onto it.
bool worth_a_plane(const ScopeSettings& settings, const YcImage& canvas) {
    const int64_t samples = int64_t{settings.line_count} * (settings.vertical() ? canvas.height : canvas.width);
    return samples * 16 >= int64_t{canvas.width} * canvas.height;
}

// The instances beyond the first that a frame's measured lines are split
// across (each reserved for the frame), and how their shares run.
struct LineSplit {
    std::span<TraceScratch*> helpers;
    const RunParts* run_parts = nullptr;

    int32_t parts() const { return 1 + static_cast<int32_t>(helpers.size()); }
    TraceScratch& part(TraceScratch& first, int32_t i) const {
        return i == 0 ? first : *helpers[static_cast<size_t>(i - 1)];
    }
    // Measured lines first .. first + count - 1 of share i.
    int32_t first_of(const ScopeSettings& settings, int32_t i) const {
        return settings.first_line + static_cast<int32_t>(int64_t{settings.line_count} * i / parts());
    }
    int32_t count_of(const ScopeSettings& settings, int32_t i) const {
        return first_of(settings, i + 1) - first_of(settings, i);
    }
};

void draw_waveform(FilterInstance* instance, const FrameRequest& request, const YcImage& canvas,
                   const ScopeSettings& settings, TraceScratch& scratch, const LineSplit& split) {
    const bool rgb = settings.family() == ScopeFamily::RgbWaveform;
    const float scale = wave_scale(settings.vertical() ? canvas.width : canvas.height, rgb);
    draw_wave_graticule(canvas, settings);
    // Without its scratch the RGB waveform keeps its graticule and traces
    // nothing; the YC waveform traces straight onto the canvas, computing
    // each position.
    const bool reserved = scratch.reserve(request.width, request.height);
    if (rgb && !reserved) return;
    const bool planar = reserved && worth_a_plane(settings, canvas);
    const PenPlane plane = planar ? wave_plane(scratch, settings, canvas.width, canvas.height) : PenPlane{};
    for (int32_t k = -settings.span; k <= settings.span; ++k) {
        YcPixel* pixels = window_frame(instance, request, k);
        if (pixels == nullptr) continue;
        const YcImage frame = image_of(pixels, request);
        const bool in_place = overlaps_canvas(canvas, pixels);
        if (planar && in_place) resolve_wave_plane(plane, canvas, settings);
        WaveSource source{frame, RgbImage{}};
        if (rgb) {
            for (int32_t r = 0; r < request.height; ++r)
                instance->services->convert_row_to_rgb(scratch.rgb_row(r), frame.row(r), request.width);
            source.rgb = scratch.rgb_view(request.width, request.height);
        }
        if (planar && !in_place && split.parts() > 1) {
            // Each share on its own plane; the shares' planes resolved in
            // the order of their lines lay later lines over earlier ones.
            (*split.run_parts)(split.parts(), [&](int32_t i) {
                TraceScratch& part = split.part(scratch, i);
                trace_waveform_lines(wave_plane(part, settings, canvas.width, canvas.height), source,
                                     split.first_of(settings, i), split.count_of(settings, i), settings, scale, part);
            });
            for (int32_t i = 0; i < split.parts(); ++i)
                resolve_wave_plane(wave_plane(split.part(scratch, i), settings, canvas.width, canvas.height), canvas,
                                   settings);
        } else if (planar && (rgb || !in_place)) {
            trace_waveform_lines(plane, source, settings.first_line, settings.line_count, settings, scale, scratch);
        } else {
            trace_waveform_lines_direct(canvas, source, settings.first_line, settings.line_count, settings, scale,
                                        scratch.cursor, reserved ? &scratch : nullptr);
        }
    }
    if (planar) resolve_wave_plane(plane, canvas, settings);
}

void draw_vectorscope(FilterInstance* instance, const FrameRequest& request, const YcImage& canvas,
                      const ScopeSettings& settings, TraceScratch& scratch, const LineSplit& split) {
    const VectorGeometry geometry = compute_vector_geometry(canvas.width, canvas.height);
    draw_vector_graticule(canvas, geometry, settings);
    const bool planar = worth_a_plane(settings, canvas) && scratch.reserve(request.width, request.height);
    const VectorPlanes planes = planar ? vector_planes(scratch, canvas.width, canvas.height, settings) : VectorPlanes{};
    const bool vertical = settings.vertical();
    for (int32_t k = -settings.span; k <= settings.span; ++k) {
        YcPixel* pixels = window_frame(instance, request, k);
        if (pixels == nullptr) continue;
        const YcImage frame = image_of(pixels, request);
        const bool in_place = overlaps_canvas(canvas, pixels);
        if (planar && !in_place && split.parts() > 1) {
            (*split.run_parts)(split.parts(), [&](int32_t i) {
                TraceScratch& part = split.part(scratch, i);
                trace_vector_lines(vector_planes(part, canvas.width, canvas.height, settings), geometry, frame,
                                   split.first_of(settings, i), split.count_of(settings, i), settings, part);
            });
            for (int32_t i = 0; i < split.parts(); ++i)
                resolve_vector_planes(vector_planes(split.part(scratch, i), canvas.width, canvas.height, settings),
                                      canvas);
            continue;
        }
        if (planar && !in_place) {
            trace_vector_lines(planes, geometry, frame, settings.first_line, settings.line_count, settings, scratch);
            continue;
        }
        if (planar) resolve_vector_planes(planes, canvas);
        const int32_t samples = vertical ? frame.height : frame.width;
        const intptr_t step = vertical ? frame.stride : 1;  // pixels from one sample to the next
        for (int32_t line = settings.first_line; line < settings.first_line + settings.line_count; ++line) {
            const YcPixel* first = vertical ? frame.pixels + line : frame.row(line);
            trace_vector_line(canvas, geometry, first, step, samples, settings, scratch.cursor);
        }
    }
    if (planar) resolve_vector_planes(planes, canvas);
}

// process_frame on the first instance, with each frame's lines split across
// all of them when run_parts is given and every one has room for the frame.
int32_t process_frame_with(std::span<PluginInstance* const> plugins, const RunParts* run_parts,
                           FilterInstance* instance, FrameRequest* request) {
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

    TraceScratch scratch(*plugins[0]);
    // The helpers, as many as have room for the frame and have lines to trace.
    std::array<std::optional<TraceScratch>, MAX_SPLIT - 1> helper_scratch;
    std::array<TraceScratch*, MAX_SPLIT - 1> helpers{};
    size_t helper_count = 0;
    const size_t wanted = std::min({plugins.size(), size_t{MAX_SPLIT}, static_cast<size_t>(settings.line_count)});
    for (size_t i = 1; run_parts != nullptr && i < wanted; ++i) {
        TraceScratch& helper = helper_scratch[helper_count].emplace(*plugins[i]);
        if (!helper.reserve(request->width, request->height)) break;
        helpers[helper_count] = &helper;
        ++helper_count;
    }
    const LineSplit split{std::span<TraceScratch*>(helpers.data(), helper_count), run_parts};

    const YcImage canvas = image_of(request->temp_image, *request);
    clear_canvas(canvas, settings.invert);
    if (settings.family() == ScopeFamily::Vectorscope) {
        draw_vectorscope(instance, *request, canvas, settings, scratch, split);
    } else {
        draw_waveform(instance, *request, canvas, settings, scratch, split);
    }
    std::swap(request->edit_image, request->temp_image);
    return 1;
}

}  // namespace

int32_t process_frame_on(PluginInstance& plugin, FilterInstance* instance, FrameRequest* request) {
    PluginInstance* const plugins[1] = {&plugin};
    return process_frame_with(plugins, nullptr, instance, request);
}

int32_t process_frame_split(std::span<PluginInstance* const> plugins, const RunParts& run_parts,
                            FilterInstance* instance, FrameRequest* request) {
    if (plugins.empty()) return 1;
    return process_frame_with(plugins, &run_parts, instance, request);
}

}  // namespace vistrace

extern "C" int32_t process_frame(vistrace::FilterInstance* instance, vistrace::FrameRequest* request) {
    return vistrace::process_frame_on(vistrace::module_instance(), instance, request);
}
