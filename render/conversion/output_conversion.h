#pragma once
// Turns host frames back into coded pictures for an output: the inverse of
// the level mapping the input came through, chroma subsampled where the
// output format asks for it. The host's frames are BT.601 (every monitor is
// drawn in it), so the output is BT.601 too and says so in its tags.

#include "emuhost/host_frame.h"
#include "render/conversion/aligned_planes.h"
#include "render/conversion/picture_format.h"
#include "render/conversion/zimg_graph.h"
#include "render/result.h"
#include "render/conversion/yc_encoding.h"

namespace vistrace {

class OutputConversion {
public:
    // `format` is the output's (a Y'CbCr family, BT.601); `levels` the input's level mapping.
    static Result<OutputConversion> create(const PictureFormat& format, LevelMapping levels);

    const PictureFormat& format() const { return format_; }
    // `frame` has format()'s size; `planes` are on the conversion alignment.
    void convert(const HostFrame& frame, const WritablePlanes& planes);

private:
    OutputConversion(const PictureFormat& format, ZimgGraph graph, LevelMapping levels);

    PictureFormat format_;
    ZimgGraph graph_;
    AlignedPlanes normalised_;
    NormalisedLine luma_, chroma_;
};

}  // namespace vistrace
