#pragma once
// The renderer's command line.

#include <variant>

#include "render/session/render_job.h"

namespace vistrace {

// What the command line asks for: a job, and whether to print it instead of running it.
struct CommandLine {
    RenderJob job;
    bool print_job = false;  // --print-job: the job as JSON on standard output, nothing run
};

// Exit codes: 0 done, 1 a failure while rendering, 2 a bad command line,
// 3 done on damaged input (frames corrupt, missing or cut off).
inline constexpr int EXIT_RENDER_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_DAMAGED_INPUT = 3;

// The job, or the exit code when the run ends here (after --help, or after a
// message on standard error about a bad command line or job file).
std::variant<CommandLine, int> parse_command_line(int argc, const char* const* argv);

}  // namespace vistrace
