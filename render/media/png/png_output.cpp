/*
 * Gives every picture an output target and leaves encoding and finishing to write_png: a single
 * file's target is opened up front, a sequence's one per picture.
 */
#include "render/media/png/png_output.h"

#include "render/media/png/png_writer.h"

namespace vistrace {

Result<std::unique_ptr<PngOutput>> PngOutput::open(OutputSet& outputs, const std::string& path) {
    Result<OutputTarget*> target = outputs.open(path, path);
    if (!target.ok()) return Failure{target.error()};
    return std::unique_ptr<PngOutput>(new PngOutput(outputs, path, *target.value()));
}

Status PngOutput::write(int32_t number, const HostFrame& picture) {
    // `pattern_` is empty for a single file, so this return must come before it is dereferenced;
    // the number is then ignored.
    if (single_ != nullptr) return write_png(*single_, picture);
    const std::string path = pattern_->path(number);
    Result<OutputTarget*> target = outputs_.open(path, path);
    if (!target.ok()) return Failure{target.error()};
    return write_png(*target.value(), picture);
}

}  // namespace vistrace
