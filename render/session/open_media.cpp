#include "render/session/open_media.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "render/media/libav/libav_input.h"
#include "render/media/pattern/pattern_input.h"
#include "render/media/png/png_input.h"
#include "render/media/y4m/y4m_input.h"
#include "render/media/libav/libav_output.h"
#include "render/media/null_output.h"
#include "render/media/png/png_output.h"
#include "render/media/y4m/y4m_output.h"

namespace vistrace {

namespace {

bool starts_with(const std::string& path, std::string_view signature) {
    std::ifstream file(path, std::ios::binary);
    char start[16] = {};
    return file.read(start, static_cast<std::streamsize>(signature.size())) &&
           std::memcmp(start, signature.data(), signature.size()) == 0;
}

bool starts_like_png(const std::string& path) { return starts_with(path, std::string_view("\x89PNG\r\n\x1a\n", 8)); }

}  // namespace

// A sixth of the total, one to three.
int32_t conversion_threads(int32_t total) {
    const int32_t all = total > 0 ? total : static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(all / 6, 1, 3);
}

// Half the total, at most four (more frame threads only delay the first frame and hold more
// frames), 1 keeping everything on one thread.
int32_t library_threads(int32_t total) {
    const int32_t all = total > 0 ? total : static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(all / 2, 1, 4);
}

bool has_extension(std::string_view path, std::string_view extension) {
    if (path.size() <= extension.size()) return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    for (size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(end[i])) != std::tolower(static_cast<unsigned char>(extension[i]))) {
            return false;
        }
    }
    return true;
}

Result<std::unique_ptr<FrameInput>> open_input(const RenderJob& job, const StopToken& stop) {
    if (job.input.empty()) {
        return std::unique_ptr<FrameInput>(std::make_unique<PatternInput>(
            job.pattern, job.pattern_width, job.pattern_height, job.pattern_length));
    }
    const bool sequence = SequencePattern::is_pattern(job.input);
    if (sequence && !has_extension(job.input, ".png")) {
        // Other numbered images (JPEG, TIFF, DPX, ...) are FFmpeg's image sequences.
        Result<std::unique_ptr<LibavInput>> input =
            LibavInput::open(job.input, job.reading(), library_threads(job.threads), stop);
        if (!input.ok()) return Failure{input.error()};
        return std::unique_ptr<FrameInput>(std::move(input.value()));
    }
    if (sequence) {
        Result<SequencePattern> pattern = SequencePattern::parse(job.input);
        if (!pattern.ok()) return Failure{pattern.error()};
        auto input = std::make_unique<PngInput>(std::move(pattern.value()), job.start_number);
        if (input->frame_count() == 0) return Failure{job.input + ": no file of the sequence exists"};
        return std::unique_ptr<FrameInput>(std::move(input));
    }
    std::error_code error;
    if (job.input != "-" && std::filesystem::is_directory(job.input, error)) {
        return Failure{job.input + ": is a directory; name a Y4M or PNG file, or a numbered PNG sequence such "
                                       "as " + job.input + "/%04d.png"};
    }
    // Only a regular file is looked into first: what is read from a FIFO is gone.
    if (job.input != "-" && std::filesystem::is_regular_file(job.input, error) &&
        starts_like_png(job.input)) {
        return std::unique_ptr<FrameInput>(std::make_unique<PngInput>(job.input));
    }
    // Anything but a regular file (standard input, a FIFO) is read as the Y4M stream a pipe carries.
    const bool regular = std::filesystem::is_regular_file(job.input, error);
    if (!regular || starts_with(job.input, "YUV4MPEG2 ") || has_extension(job.input, ".y4m")) {
        Result<std::unique_ptr<Y4mInput>> input = Y4mInput::open(job.input, job.reading());
        if (!input.ok()) return Failure{input.error()};
        return std::unique_ptr<FrameInput>(std::move(input.value()));
    }
    if (!std::ifstream(job.input, std::ios::binary)) {
        return Failure{job.input + ": cannot open: " + std::strerror(errno)};
    }
    Result<std::unique_ptr<LibavInput>> input =
        LibavInput::open(job.input, job.reading(), library_threads(job.threads), stop);
    if (!input.ok()) return Failure{input.error()};
    return std::unique_ptr<FrameInput>(std::move(input.value()));
}

Result<std::unique_ptr<FrameOutput>> open_output(OutputSet& outputs, const RenderJob& job,
                                                 const StreamTraits& traits) {
    const std::string& path = job.output;
    if (path.empty() || path == "/dev/null") return std::unique_ptr<FrameOutput>(std::make_unique<NullOutput>());
    if (has_extension(path, ".png")) {
        if (!SequencePattern::is_pattern(path)) {
            Result<std::unique_ptr<PngOutput>> output = PngOutput::open(outputs, path);
            if (!output.ok()) return Failure{output.error()};
            return std::unique_ptr<FrameOutput>(std::move(output.value()));
        }
        Result<SequencePattern> pattern = SequencePattern::parse(path);
        if (!pattern.ok()) return Failure{pattern.error()};
        return std::unique_ptr<FrameOutput>(std::make_unique<PngOutput>(outputs, std::move(pattern.value())));
    }
    if (path == "-" || has_extension(path, ".y4m")) {
        Result<std::unique_ptr<Y4mOutput>> output = Y4mOutput::open(outputs, path, traits, job.y4m_depth);
        if (!output.ok()) return Failure{output.error()};
        return std::unique_ptr<FrameOutput>(std::move(output.value()));
    }
    if (LibavOutput::writes(path)) {
        const VideoCodec codec = job.codec == "ffv1" ? VideoCodec::Ffv1 : VideoCodec::H264;
        Result<std::unique_ptr<LibavOutput>> output =
            LibavOutput::open(outputs, path, traits, codec, library_threads(job.threads));
        if (!output.ok()) return Failure{output.error()};
        return std::unique_ptr<FrameOutput>(std::move(output.value()));
    }
    return Failure{path + ": unknown output format; name a .mp4, .mkv or .mov file, a .png file, a numbered .png "
                          "pattern such as out-%04d.png, a .y4m file, - for Y4M on standard output, or /dev/null"};
}

Result<AliasCheck> check_aliases(const RenderJob& job, const FrameInput& input) {
    AliasCheck aliases;
    if (job.input == "-") {
        Status added = aliases.add_input("-", "standard input");
        if (!added.ok()) return Failure{added.error()};
    }
    for (const std::string& path : input.files()) {
        Status added = aliases.add_input(path, "input " + path);
        if (!added.ok()) return Failure{added.error()};
    }
    const std::string output_label = "-o " + job.output;
    if (SequencePattern::is_pattern(job.output)) {
        Result<SequencePattern> pattern = SequencePattern::parse(job.output);
        if (pattern.ok()) {
            std::optional<int64_t> last = job.frames.last;
            if (const std::optional<int64_t> count = input.frame_count()) {
                last = std::min<int64_t>(last.value_or(*count - 1), *count - 1);
            }
            aliases.add_output_pattern(pattern.value(), output_label, job.frames.first, last);
        }
    } else if (!job.output.empty() && job.output != "/dev/null") {
        Status added = aliases.add_output(job.output, output_label);
        if (!added.ok()) return Failure{added.error()};
    }
    if (!job.report.empty()) {
        Status added = aliases.add_output(job.report, "--report " + job.report);
        if (!added.ok()) return Failure{added.error()};
    }
    if (!job.stats.empty()) {
        Status added = aliases.add_output(job.stats, "--stats " + job.stats);
        if (!added.ok()) return Failure{added.error()};
    }
    return aliases;
}

}  // namespace vistrace
