#pragma once
// Turns coded pictures into host frames: chroma upsampled to one sample per
// pixel, the matrix kept or converted into the host's BT.601, and the codes
// mapped onto the host's levels (yc_encoding.h). The library resamples and
// converts into 32-bit float planes; the levels are one multiply-add each.

#include <optional>

#include "emuhost/host_frame.h"
#include "render/base/result.h"
#include "render/conversion/aligned_planes.h"
#include "render/conversion/coded_420.h"
#include "render/conversion/picture_format.h"
#include "render/conversion/row_band.h"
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
    // The same through the library's float rows alone, even where coded
    // 4:2:0 goes straight into host frames (Coded420): the tests hold the
    // two to the same pixels.
    static Result<HostConversion> through_floats(const PictureFormat& format, LevelMapping levels, HostColour colour);

    const PictureFormat& format() const { return format_; }
    // `planes` hold a picture of format(); `frame` is given its size. With
    // `rows`, only those rows are converted (a progressive picture's others
    // keep what they held); each of them is the same as in the whole picture.
    void convert(const Planes& planes, HostFrame& frame, std::optional<RowBand> rows = std::nullopt);

private:
    // The rows of a progressive picture converted on their own: a strip with
    // the chroma rows the resampling reaches beyond the band.
    struct Strip {
        int32_t first = 0;  // its first row in the padded picture
        int32_t height = 0;
        ZimgGraph graph;
        PictureFormat ring;
        AlignedPlanes normalised;
    };
    HostConversion(const PictureFormat& format, ZimgGraph graph, std::optional<ZimgGraph> bottom, LevelMapping levels,
                   zimg_image_format source, zimg_image_format target);

    // The strip for `rows`, made when its height changes; none where the whole picture is converted.
    Strip* strip_for(const RowBand& rows);
    // `planes` on the library's alignment, rows first .. end - 1 of the padded picture copied where needed.
    Planes aligned_source(const Planes& planes, int32_t first, int32_t end);
    // Rows of the float picture go into the host frame as they come.
    void store_row(unsigned row);

    PictureFormat format_;
    PictureFormat padded_;  // to whole chroma samples
    PictureFormat picture_; // what one graph converts: padded_, or one field of it
    ZimgGraph graph_;       // the whole picture, or its top field
    std::optional<ZimgGraph> bottom_;  // the bottom field, for a picture converted field by field
    zimg_image_format source_, target_;  // of graph_, for the strips
    PictureFormat ring_;                 // the float rows' ring: padded_, fewer rows
    AlignedPlanes normalised_;           // float Y, Cb, Cr, full width
    std::optional<Strip> strip_;
    std::optional<Coded420> direct_;  // where the library's result is known without it
    // During convert(): the frame, the float rows and where the graph's rows go.
    HostFrame* frame_ = nullptr;
    const WritablePlanes* rows_ = nullptr;
    unsigned mask_ = 0;
    int32_t first_row_ = 0;  // of the graph's row 0
    int32_t row_step_ = 1;   // 2 for a field
    int32_t keep_first_ = 0, keep_end_ = 0;  // the host rows stored
    std::optional<AlignedPlanes> copy_;  // for source planes off the library's alignment
    NormalisedLine luma_, chroma_;
};

}  // namespace vistrace
