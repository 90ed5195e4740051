#pragma once
// The input and the outputs a job names, chosen by the name and the first
// bytes of the file, and the check that no output is an input or another
// output.

#include <memory>

#include "render/media/frame_input.h"
#include "render/files/alias_check.h"
#include "render/media/frame_output.h"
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

// `stop` ends a wait for a slow source (a FIFO's writer, a network read).
Result<std::unique_ptr<FrameInput>> open_input(const RenderJob& job, const StopToken& stop);
Result<std::unique_ptr<FrameOutput>> open_output(OutputSet& outputs, const RenderJob& job, const StreamTraits& traits);

// Every input file and every output file of the run, or the first output
// that would be the same file as another. Nothing is opened for writing.
Result<AliasCheck> check_aliases(const RenderJob& job, const FrameRange& frames, const FrameInput& input);

}  // namespace vistrace
