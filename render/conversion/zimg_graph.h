#pragma once
// One zimg filter graph: chroma resampling, matrix and depth conversion of
// whole pictures between two formats, with its scratch memory.

#include <zimg.h>

#include <cstdint>
#include <memory>
#include <string>

#include "render/base/result.h"
#include "render/conversion/aligned_planes.h"
#include "render/conversion/picture_format.h"

namespace vistrace {

// zimg's description of a picture of `format` (integer samples).
zimg_image_format zimg_format_of(const PictureFormat& format);
// The same geometry and matrix as 4:4:4 32-bit float: luma 0..1, chroma +-0.5.
zimg_image_format zimg_float_format_of(const PictureFormat& format);
// Names the transfer and primaries of `format` in `image`, so that a graph
// between two of them converts light and gamut as well as the matrix.
void describe_light(const PictureFormat& format, zimg_image_format& image);

class ZimgGraph {
public:
    // `sdr_white_nits` is the light an SDR white stands for when PQ or HLG is converted.
    static Result<ZimgGraph> build(const zimg_image_format& source, const zimg_image_format& target,
                                   double sdr_white_nits = 100.0);

    // Plane addresses and strides must be multiples of ZIMG_PLANE_ALIGNMENT.
    void process(const Planes& source, const WritablePlanes& target);
    // The same into a ring of rows: row i of the picture lands in row
    // (i & mask) of `target`, and `done(user, i)` is called once it is there
    // (perhaps more than once for the same row).
    void process(const Planes& source, const WritablePlanes& target, unsigned mask, void (*done)(void*, unsigned),
                 void* user);
    // The fewest rows of output the graph needs in its ring, or 0 for the whole picture.
    unsigned output_rows() const;

private:
    struct Free {
        void operator()(zimg_filter_graph* graph) const { zimg_filter_graph_free(graph); }
    };
    ZimgGraph(zimg_filter_graph* graph, size_t scratch_bytes);

    std::unique_ptr<zimg_filter_graph, Free> graph_;
    AlignedBuffer scratch_;
};

}  // namespace vistrace
