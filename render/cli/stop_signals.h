#pragma once
// SIGINT, SIGTERM and SIGHUP end a run cleanly. The first asks it to stop
// through the token stop_signal_token() gives (base/stop_token.h), which the
// command line hands to its session: blocking reads and writes return early
// (EINTR, the handlers do not restart them) and the run stops at the next
// frame boundary, removes its temporaries and exits with 128 + the signal's
// number. A second one ends the process at once from the handler, still
// removing every temporary file, with the same exit code and one line on
// standard error. A crash signal (SIGSEGV, SIGABRT, ...) also removes every
// temporary before the process ends as it would have. A stop signal ignored
// when the process starts (nohup) stays ignored.

#include "render/base/stop_request.h"
#include "render/base/stop_token.h"

namespace vistrace {

// Installs the handlers; call once, before any output is opened.
void install_stop_signals();
// The signal that asked the process to stop, 0 while none has.
int stop_signal();
// A token on that request, for the process's runs.
StopToken stop_signal_token();

}  // namespace vistrace
