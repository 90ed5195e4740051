#pragma once
// Coded 4:2:0 pictures of 8 or 10 bits straight into host frames, without
// the library's float rows, where the result is the same: limited range,
// nominal levels, chroma sited left (MPEG-2, H.264), progressive, an even
// size and the matrix kept. Luma is the library's own, by code. Chroma
// upsampled by the straight line between its samples is a mean of coded
// samples in eighths, (C - 128k) * 4096 / (224k) of it lies 1/14 or more
// from a rounding boundary, and the library's float arithmetic is far
// closer than that, so the rounded host value is the mean's, looked up.

#include <cstdint>
#include <optional>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/conversion/picture_format.h"
#include "render/conversion/yc_encoding.h"

namespace vistrace {

class Coded420 {
public:
    // Whether pictures of `format` taken in with `levels` convert this way,
    // given whether the host frames keep the stream's matrix.
    static bool applies(const PictureFormat& format, LevelMapping levels, bool matrix_kept);
    // `luma` holds the host luma of every code of the format's depth.
    Coded420(const PictureFormat& format, std::vector<int16_t> luma);

    // Rows first .. end - 1 of the picture in `planes` into `frame`, which has the picture's size.
    void convert(const Planes& planes, HostFrame& frame, int32_t first, int32_t end) const;

private:
    template <typename Sample>
    void convert_rows(const Planes& planes, HostFrame& frame, int32_t first, int32_t end) const;

    PictureFormat format_;
    std::vector<int16_t> luma_;
    std::vector<int16_t> chroma_;  // by eight times the mean of the codes
    // Both tables are (index - offset) * gain rounded in float, so 8-bit
    // rows go eight pixels at a time through vector registers.
    bool products_ = false;
    int32_t luma_offset_ = 0, chroma_offset_ = 0;
    float luma_gain_ = 0, chroma_gain_ = 0;
};

}  // namespace vistrace
