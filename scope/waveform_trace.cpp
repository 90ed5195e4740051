// The waveform traces of a frame through the plane: the job a call's
// settings make, the kernel that paints it and the resolve onto the canvas.

#include "scope/waveform_trace.h"

#include <algorithm>
#include <cstdint>

#include "scope/wave_channels.h"
#include "scope/wave_layout.h"
#include "scope/wave_level_table.h"
#include "scope/wave_trace_job.h"

namespace vistrace {

namespace {

// Plane bytes one block of samples paints across all measured lines: small
// enough to stay in the core's own cache while every line goes over it.
constexpr int64_t BLOCK_BYTES = 512 * 1024;

// Joins over frame rows want the plane across the canvas, so that a join is
// a run of bytes; lone points and traces of columns take it as the canvas
// lies, where neighbouring samples of similar level share a plane row.
bool plane_across_canvas(const ScopeSettings& settings) {
    return !wave_layout(settings).vertical && !settings.no_join;
}

}  // namespace

PenPlane wave_plane(const TraceScratch& scratch, const ScopeSettings& settings, int32_t width, int32_t height) {
    if (plane_across_canvas(settings)) return PenPlane{scratch.plane(), height, width, height};
    return PenPlane{scratch.plane(), width, height, width};
}

void trace_waveform_lines(const PenPlane& plane, const WaveSource& source, int32_t first_line, int32_t line_count,
                          const ScopeSettings& settings, float scale, TraceScratch& scratch) {
    const WaveLayout& layout = wave_layout(settings);
    const ShownChannels channels = shown_channels(layout, settings);
    if (channels.shown == 0 || plane.columns <= 0 || plane.rows <= 0 || line_count <= 0) return;

    WaveTraceJob job{};
    const auto* pixels = layout.rgb ? reinterpret_cast<const uint8_t*>(source.rgb.pixels)
                                    : reinterpret_cast<const uint8_t*>(source.yc.pixels);
    const intptr_t pixel_bytes = layout.rgb ? intptr_t{sizeof(RgbPixel)} : intptr_t{sizeof(YcPixel)};
    const intptr_t row_bytes = pixel_bytes * (layout.rgb ? source.rgb.stride : source.yc.stride);
    job.line_step = layout.vertical ? pixel_bytes : row_bytes;
    job.sample_step = layout.vertical ? row_bytes : pixel_bytes;
    job.source = pixels + first_line * job.line_step;
    job.line_count = line_count;
    // Plane row s holds the level axis of sample s, or (points over frame rows) the plane lies as the canvas.
    const bool sample_rows = layout.vertical || plane_across_canvas(settings);
    job.samples = sample_rows ? plane.rows : plane.columns;
    const int32_t extent = sample_rows ? plane.columns : plane.rows;
    job.plane_sample_step = sample_rows ? plane.stride : 1;
    job.plane_level_step = sample_rows ? 1 : plane.stride;
    job.shown = channels.shown;
    // Points take plane offsets straight from the table; joins need positions (a level step of 1).
    const int32_t step = settings.no_join ? static_cast<int32_t>(job.plane_level_step) : 1;
    const int32_t* positions = level_positions(scratch, scale, layout, extent - 1, step);
    for (size_t i = 0; i < static_cast<size_t>(channels.shown); ++i) {
        const int32_t c = channels.channel[i];
        job.component[i] = layout.rgb ? component_offset<SampleKind::Rgb>(c) : component_offset<SampleKind::Yc>(c);
        job.position[i] = positions + channels.offset[i];
        job.pen[i] = plane_index(channels.pen_index[i]);
    }
    job.sample_mask = settings.sample_mask;
    job.plane = plane;
    // A block of samples spans its plane rows. Points over frame rows need
    // none: each line reads its frame row in order, and its samples of
    // similar level share plane rows.
    const int64_t fitting = job.plane_level_step == 1 ? BLOCK_BYTES / extent : job.samples;
    job.block = line_count == 1 || fitting >= job.samples ? job.samples
                                                          : static_cast<int32_t>(std::max<int64_t>(fitting, 1));

    const SampleKind kind = layout.rgb ? SampleKind::Rgb
                                       : (settings.sample_mask == 0xFFFF ? SampleKind::Yc : SampleKind::YcRounded);
    wave_kernel(kind, !settings.no_join, channels.shown)(job);

    // The cursor ends on the last sample of the last line.
    const uint8_t* last = job.source + (line_count - 1) * job.line_step + (job.samples - 1) * job.sample_step;
    for (size_t i = 0; i < static_cast<size_t>(channels.shown); ++i) {
        const int32_t value = layout.rgb ? component_of<SampleKind::Rgb>(last, job.component[i], 0)
                                         : component_of<SampleKind::YcRounded>(last, job.component[i], job.sample_mask);
        scratch.cursor.level_pos[channels.channel[i]] = job.position[i][value] / step;
    }
}

void resolve_wave_plane(const PenPlane& plane, const YcImage& canvas, const ScopeSettings& settings) {
    if (plane_across_canvas(settings)) {
        resolve_pen_plane(plane, canvas.pixels, 1, canvas.stride);
    } else {
        resolve_pen_plane(plane, canvas.pixels, canvas.stride, 1);
    }
}

}  // namespace vistrace
