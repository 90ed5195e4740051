#pragma once
// Turns host frames back into coded pictures for an output: the inverse of
// the level mapping the input came through, chroma subsampled where the
// output format asks for it. The host's frames are BT.601 (every monitor is
// drawn in it), so the output is BT.601 too and says so in its tags.

#include <cstdint>
#include <optional>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/base/result.h"
#include "render/conversion/aligned_planes.h"
#include "render/conversion/picture_format.h"
#include "render/conversion/yc_encoding.h"
#include "render/conversion/zimg_graph.h"

namespace vistrace {

class OutputConversion {
public:
    // `format` is the output's (a Y'CbCr family, BT.601); `levels` the input's level mapping.
    static Result<OutputConversion> create(const PictureFormat& format, LevelMapping levels);

    const PictureFormat& format() const { return format_; }
    // `frame` has format()'s size; `planes` are on the conversion alignment.
    void convert(const HostFrame& frame, const WritablePlanes& planes);

private:
    // Without `graph`, the conversion is by the code tables alone.
    OutputConversion(const PictureFormat& format, std::optional<ZimgGraph> graph, LevelMapping levels);
    static Result<OutputConversion> through_floats(const PictureFormat& format, LevelMapping levels);
    void convert_through_floats(const HostFrame& frame, const WritablePlanes& planes);

    PictureFormat format_;
    std::optional<ZimgGraph> graph_;
    AlignedPlanes normalised_;  // whole-frame float planes, for the graph
    NormalisedLine luma_, chroma_;
    // The code of every host value (at value + 32768), for Y'CbCr outputs
    // without chroma subsampling.
    std::vector<uint16_t> luma_codes_, chroma_codes_;
};

}  // namespace vistrace
