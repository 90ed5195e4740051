#pragma once
// A batch on this machine: up to `jobs` worker processes at once, each this
// program as `vistrace-batch --task REPORT_DIR N`, the same worker a Slurm
// task runs; nothing else to install or start. A stop signal reaches the
// workers (they end their file cleanly and write no row for it) and ends the
// batch after they have.

#include <cstdint>
#include <string>

#include "render/batch/batch_store.h"

namespace vistrace {

struct LocalRun {
    std::string executable;
    int32_t jobs = 1;
    int32_t threads_per_file = 1;
    bool progress = false;  // a progress line on standard error
};

// The number of tasks that failed (a worker that could not write its rows),
// or the failure to start them; 128 + N in `stopped_by` when a signal N ended it.
Result<int64_t> run_locally(const BatchPlan& plan, const LocalRun& run, int& stopped_by);

}  // namespace vistrace
