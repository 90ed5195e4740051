/*
 * Writes a picture to the pattern's path for its number, or else to the fixed path.
 */
#include "render/png_output.h"

#include "render/png_writer.h"

Status PngOutput::write(int32_t number, const HostFrame& picture) {
    return write_png_file(pattern_ ? pattern_->path(number) : path_, picture);
}
