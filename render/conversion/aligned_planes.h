#pragma once
// Picture planes whose rows start on the alignment the conversion library's
// vector code needs.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/conversion/picture_format.h"

namespace vistrace {

inline constexpr size_t ZIMG_PLANE_ALIGNMENT = 64;

inline bool aligned_for_conversion(const void* address, ptrdiff_t stride) {
    return reinterpret_cast<uintptr_t>(address) % ZIMG_PLANE_ALIGNMENT == 0 &&
           static_cast<size_t>(stride < 0 ? -stride : stride) % ZIMG_PLANE_ALIGNMENT == 0;
}

// Bytes on the alignment, released on destruction.
class AlignedBuffer {
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(size_t bytes);
    uint8_t* data() const { return data_.get(); }

private:
    struct Free {
        void operator()(uint8_t* data) const;
    };
    std::unique_ptr<uint8_t, Free> data_;
};

// Three planes of `bytes_per_sample`-byte samples with the widths and heights
// of `format`'s planes (or of a 4:4:4 picture of its size, when `full_chroma`).
class AlignedPlanes {
public:
    AlignedPlanes() = default;
    AlignedPlanes(const PictureFormat& format, int32_t bytes_per_sample, bool full_chroma);
    const WritablePlanes& planes() const { return planes_; }
    Planes readable() const;

private:
    AlignedBuffer buffer_;
    WritablePlanes planes_{};
};

}  // namespace vistrace
