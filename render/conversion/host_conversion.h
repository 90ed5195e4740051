#pragma once
// Turns coded pictures into host frames: chroma upsampled to one sample per
// pixel, the matrix kept or converted into the host's BT.601, and the codes
// mapped onto the host's levels (yc_encoding.h). The library resamples and
// converts into 32-bit float planes; the levels are one multiply-add each.

#include <optional>

#include "emuhost/host_frame.h"
#include "render/base/result.h"
#include "render/conversion/aligned_planes.h"
#include "render/conversion/picture_format.h"
#include "render/conversion/yc_encoding.h"
#include "render/conversion/zimg_graph.h"

namespace vistrace {

// What the host frames hold for a source whose matrix is not BT.601.
enum class HostColour {
    Coded,  // the stream's own Y'CbCr, as coded
    Bt601,  // the picture converted into BT.601, as the host reads its frames
};

class HostConversion {
public:
    static Result<HostConversion> create(const PictureFormat& format, LevelMapping levels, HostColour colour);

    const PictureFormat& format() const { return format_; }
    // `planes` hold a picture of format(); `frame` is given its size.
    void convert(const Planes& planes, HostFrame& frame);

private:
    HostConversion(const PictureFormat& format, ZimgGraph graph, std::optional<ZimgGraph> bottom, LevelMapping levels);
    // Rows of the float picture go into the host frame as they come.
    void store_row(unsigned row);

    PictureFormat format_;
    PictureFormat padded_;  // to whole chroma samples
    PictureFormat picture_; // what one graph converts: padded_, or one field of it
    ZimgGraph graph_;       // the whole picture, or its top field
    std::optional<ZimgGraph> bottom_;  // the bottom field, for a picture converted field by field
    int32_t parity_ = 0;    // the field being converted: 0 top, 1 bottom
    PictureFormat ring_;                 // the float rows' ring: padded_, fewer rows
    AlignedPlanes normalised_;           // float Y, Cb, Cr, full width
    HostFrame* frame_ = nullptr;         // during convert()
    std::optional<AlignedPlanes> copy_;  // for source planes off the library's alignment
    NormalisedLine luma_, chroma_;
};

}  // namespace vistrace
