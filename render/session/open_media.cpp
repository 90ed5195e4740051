/*
 * Works out what a job needs to open its input and output, and refuses names that cannot run or
 * that clash. check_names looks at the names alone, so it can run before anything is opened, while
 * check_aliases needs the opened input for its file list and frame count. The thread functions
 * each take a share of one total, and open_input and open_output put those shares into their
 * requests.
 */
#include "render/session/open_media.h"

#include <algorithm>
#include <thread>

#include "render/media/format_registry.h"
#include "render/media/libav/libav_open_policy.h"

namespace vistrace {

namespace {

// A share of the threads asked for (0: the machine's), `divisor` each, at least one and at most `most`.
int32_t share_of_threads(int32_t total, int32_t divisor, int32_t most) {
    // A total of 0 or less means the machine's count. That count may itself be 0 where the
    // platform cannot tell, and the clamp below then still gives one thread.
    const int32_t all = total > 0 ? total : static_cast<int32_t>(std::thread::hardware_concurrency());
    // The division rounds down before the clamp. A total of 16 gives 2 conversion threads (16 /
    // 6), 4 library threads (8 cut to 4), 4 plug-in instances (5 cut to 4) and 8 random access
    // threads; a total of 4 gives 1, 2, 1 and 2.
    return std::clamp(all / divisor, 1, most);
}

}  // namespace

// A sixth of the total, one to three.
int32_t conversion_threads(int32_t total) {
    return share_of_threads(total, 6, 3);
}

// Half the total, at most four (more frame threads only delay the first frame and hold more
// frames), 1 keeping everything on one thread.
int32_t library_threads(int32_t total) {
    return share_of_threads(total, 2, 4);
}

// A third of the total, one to four (each holds a frame's scratch and two frames), 1 keeping the
// plug-in on the loop's thread.
int32_t plugin_threads(int32_t total) {
    return share_of_threads(total, 3, 4);
}

// Half the total, at most eight.
int32_t random_access_decoder_threads(int32_t total) {
    return share_of_threads(total, 2, 8);
}

// Quiet is tested first, so it wins when a job sets both quiet and verbose.
LibavLogLevel libav_log_level(const RenderJob& job) {
    return job.quiet ? LibavLogLevel::None : job.verbose ? LibavLogLevel::Raw : LibavLogLevel::Messages;
}

Status check_names(const RenderJob& job) {
    // A name with a protocol that still stands for a local path passes without the network
    // allowed.
    if (names_protocol(job.input) && local_path_of(job.input).empty() && !job.access.network) {
        return Failure{"INPUT " + job.input + ": a network address; vistrace-render opens local files and pipes only, "
                       "unless --allow-network is given"};
    }
    if (!job.report.empty() && !qc_report_format_of(job.report)) {
        return Failure{"--report " + job.report + ": name a file ending in " + std::string(QC_REPORT_EXTENSIONS)};
    }
    if (output_format_of(job.output) == nullptr) {
        return Failure{job.output + ": unknown output format; name " + output_formats_listed()};
    }
    // Any codec text but "ffv1" counts as H.264, here and in open_output. The two must keep the
    // same rule, or the codec checked is not the one opened.
    return LibavOutput::check_codec(job.output, job.codec == "ffv1" ? VideoCodec::Ffv1 : VideoCodec::H264);
}

Result<std::unique_ptr<FrameInput>> open_input(const RenderJob& job, const StopToken& stop,
                                               std::optional<int32_t> decoder_threads, const StopToken& seek_stop) {
    return open_input(InputRequest{.path = job.input,
                                   .reading = job.reading(),
                                   .start_number = job.start_number,
                                   .pattern = job.pattern,
                                   .pattern_width = job.pattern_width,
                                   .pattern_height = job.pattern_height,
                                   .pattern_length = job.pattern_length,
                                   .decoder_threads = decoder_threads.value_or(library_threads(job.threads)),
                                   .access = job.access,
                                   .log_level = libav_log_level(job),
                                   .stream = job.stream,
                                   .stop = stop,
                                   .seek_stop = seek_stop});
}

Result<std::unique_ptr<FrameOutput>> open_output(OutputSet& outputs, const RenderJob& job,
                                                 const StreamTraits& traits) {
    return open_output(outputs,
                       OutputRequest{.path = job.output,
                                     .y4m_depth = job.y4m_depth,
                                     .codec = job.codec == "ffv1" ? VideoCodec::Ffv1 : VideoCodec::H264,
                                     .encoder_threads = library_threads(job.threads),
                                     .log_level = libav_log_level(job)},
                       traits);
}

Result<AliasCheck> check_aliases(const RenderJob& job, const FrameRange& frames, const FrameInput& input) {
    // Inputs are added before outputs, and the first name refused ends the check with its error.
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
            // The numbers checked end at the range's last frame or the input's, whichever comes
            // first. With 100 frames, an open range or one ending at 250 gives 99, and one ending
            // at 49 stays at 49. When neither end is known, last is passed on empty.
            std::optional<int64_t> last = frames.last;
            if (const std::optional<int64_t> count = input.frame_count()) {
                last = std::min<int64_t>(last.value_or(*count - 1), *count - 1);
            }
            aliases.add_output_pattern(pattern.value(), output_label, frames.first, last);
        }
    } else if (!job.output.empty() && job.output != "/dev/null") {
        // An empty name and /dev/null do not get here, as neither leaves a file that could clash.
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
