#pragma once
// A batch on a Slurm cluster: one job array whose tasks each check a chunk
// of the plan's files (`vistrace-batch --task REPORT_DIR N`), throttled to
// `max_running` tasks at once with %N, requeued when a node fails, and a
// merge job (`vistrace-batch --merge REPORT_DIR`) that runs once every task
// has ended, whatever their end. Submitting returns at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/batch/batch_store.h"

namespace vistrace {

struct SlurmRequest {
    std::string executable;             // this program, as the nodes see it
    std::optional<std::string> partition;
    std::optional<int64_t> max_running;
    int32_t cpus_per_task = 1;
};

// The largest array the cluster takes (MaxArraySize), 1001 when it says nothing.
int64_t slurm_max_array_size();

// Submits the array and the merge job; the plan gets their ids.
Status submit_to_slurm(BatchPlan& plan, const SlurmRequest& request);

// "array 1234: 3 running, 10 pending; merge 1235: pending", or what went wrong asking.
std::string slurm_progress(const BatchPlan& plan);

// Runs a command and gives its standard output, or a failure with what it said on standard error.
Result<std::string> command_output(const std::vector<std::string>& arguments);

}  // namespace vistrace
