/*
 * Lays out three picture planes one after another in a single aligned allocation. The constructor
 * adds up strides and offsets first, since pointers can be formed only once the total is known and
 * the buffer exists. The plane views own nothing, so they must not outlive the object holding the
 * buffer.
 */
#include "render/conversion/aligned_planes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vistrace {

// The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
// become 128. Zero bytes still get one block, so a null result means failure.
AlignedBuffer::AlignedBuffer(size_t bytes) {
    const size_t rounded = (bytes + ZIMG_PLANE_ALIGNMENT - 1) / ZIMG_PLANE_ALIGNMENT * ZIMG_PLANE_ALIGNMENT;
    void* data = std::aligned_alloc(ZIMG_PLANE_ALIGNMENT, rounded == 0 ? ZIMG_PLANE_ALIGNMENT : rounded);
    if (data == nullptr) throw std::bad_alloc();
    data_.reset(static_cast<uint8_t*>(data));
}

// Memory from aligned_alloc must go back through free, not delete.
void AlignedBuffer::Free::operator()(uint8_t* data) const { std::free(data); }

AlignedPlanes::AlignedPlanes(const PictureFormat& format, int32_t bytes_per_sample, bool full_chroma) {
    ptrdiff_t offsets[3] = {};
    size_t total = 0;
    for (int32_t p = 0; p < 3; ++p) {
        const int32_t width = full_chroma ? format.width : format.plane_width(p);
        const int32_t height = full_chroma ? format.height : format.plane_height(p);
        const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_sample);
        // A row of 100 two-byte samples takes 200 bytes and gets a stride of 256. With every
        // stride a multiple of the alignment, each plane's offset is one too.
        const size_t stride = (row + ZIMG_PLANE_ALIGNMENT - 1) / ZIMG_PLANE_ALIGNMENT * ZIMG_PLANE_ALIGNMENT;
        planes_[static_cast<size_t>(p)].stride = static_cast<ptrdiff_t>(stride);
        offsets[p] = static_cast<ptrdiff_t>(total);
        total += stride * static_cast<size_t>(height);
    }
    buffer_ = AlignedBuffer(total);
    for (int32_t p = 0; p < 3; ++p) {
        WritablePlane& plane = planes_[static_cast<size_t>(p)];
        plane.data = buffer_.data() + offsets[p];
        // Rows are padded to the alignment and the padding is read in blocks, so it holds zeros, not garbage.
        const int32_t width = full_chroma ? format.width : format.plane_width(p);
        const int32_t height = full_chroma ? format.height : format.plane_height(p);
        const size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytes_per_sample);
        for (int32_t y = 0; y < height; ++y) {
            // Clears only the padding; the samples themselves stay uninitialised until a caller
            // writes them.
            std::memset(plane.data + y * plane.stride + row, 0, static_cast<size_t>(plane.stride) - row);
        }
    }
}

Planes AlignedPlanes::readable() const {
    Planes planes;
    for (size_t p = 0; p < 3; ++p) planes[p] = Plane{planes_[p].data, planes_[p].stride};
    return planes;
}

}  // namespace vistrace
