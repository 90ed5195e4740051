#pragma once
// The input and the outputs a job names, chosen by the name and the first
// bytes of the file, and the check that no output is an input or another
// output.

#include <memory>
#include <optional>

#include "render/media/frame_input.h"
#include "render/files/alias_check.h"
#include "render/media/frame_output.h"
#include "render/media/libav/libav_log.h"
#include "render/files/output_set.h"
#include "render/session/render_job.h"
#include "render/base/stop_token.h"

namespace vistrace {

// Threads converting into host frames, beside the reader, the plug-in and the writer.
int32_t conversion_threads(int32_t total);
// Threads of the decoder and of the encoder.
int32_t library_threads(int32_t total);
// Plug-in instances tracing frames side by side.
int32_t plugin_threads(int32_t total);
// Threads of the decoder where frames are asked for in any order (a viewer): each jump decodes the
// frames from the key frame before, so more frame threads pay where they only delay a run.
int32_t random_access_decoder_threads(int32_t total);

// How much of FFmpeg's own log the job shows: none under quiet, raw under verbose, else a few messages.
LibavLogLevel libav_log_level(const RenderJob& job);
// Refuses, before anything is opened, a job whose names cannot run: a URL without the network
// allowed, an output name no format writes, FFV1 into .mp4.
Status check_names(const RenderJob& job);

// `stop` ends a wait for a slow source (a FIFO's writer, a network read); the decoder has
// `decoder_threads`, by default library_threads() of the job's; `seek_stop` gives up a seek.
Result<std::unique_ptr<FrameInput>> open_input(const RenderJob& job, const StopToken& stop,
                                               std::optional<int32_t> decoder_threads = std::nullopt,
                                               const StopToken& seek_stop = {});
Result<std::unique_ptr<FrameOutput>> open_output(OutputSet& outputs, const RenderJob& job, const StreamTraits& traits);

// Every input file and every output file of the run, or the first output
// that would be the same file as another. Nothing is opened for writing.
Result<AliasCheck> check_aliases(const RenderJob& job, const FrameRange& frames, const FrameInput& input);

}  // namespace vistrace
