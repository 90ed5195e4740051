#pragma once
// The renderer's command line.

#include <variant>

#include "render/base/exit_status.h"
#include "render/session/render_job.h"

namespace vistrace {

// What the command line asks for: a job, and whether to print it instead of running it.
struct CommandLine {
    RenderJob job;
    bool print_job = false;  // --print-job: the job as JSON on standard output, nothing run
};

// The job, or the exit code when the run ends here (after --help, or after a
// message on standard error about a bad command line or job file).
std::variant<CommandLine, int> parse_command_line(int argc, const char* const* argv);

}  // namespace vistrace
