#pragma once
// The exit statuses of vistrace-render and vistrace-batch, so that scripts and
// schedulers can act on them:
//   0    done; where a verdict was asked for (--report, --limits), every check passed
//   1    could not run: a file that cannot be read or written, a failure while rendering
//   2    a bad command line
//   3    done on damaged input (frames corrupt, missing or cut off): everything that decoded was
//        rendered and the outputs kept; the warnings name the frames
//   4    ran to the end, and the QC verdict is "failed" (before 3); for vistrace-batch, a file failed the check or
//        could not be read
//   141  a reader downstream went away (a closed pipe): 128 + SIGPIPE, as a tool that SIGPIPE ends gives
//   128 + N  stopped by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP)

namespace vistrace {

inline constexpr int EXIT_RENDER_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_DAMAGED_INPUT = 3;
inline constexpr int EXIT_CHECK_FAILED = 4;
inline constexpr int EXIT_READER_GONE = 141;

}  // namespace vistrace
