#pragma once
// Every signal that would end the process and may be caught ends a run
// cleanly (base/stop_request.h lists them: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGALRM, SIGXCPU, the real-time signals, ...). The first asks it
// to stop through the token stop_signal_token() gives (base/stop_token.h),
// which the command line hands to its session: blocking reads and writes
// return early (EINTR, the handlers do not restart them) and the run stops
// at the next frame boundary, removes its temporaries and exits with 128 +
// the signal's number. A second one ends the process at once from the
// handler, still removing every temporary file, with the same exit code and
// one line on standard error. A crash signal (SIGSEGV, SIGABRT, SIGSYS, ...)
// also removes every temporary before the process ends as it would have. A
// stop signal ignored when the process starts (nohup) stays ignored. SIGXFSZ
// is ignored, so that a write past the file size limit fails with EFBIG like
// any failed write.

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
