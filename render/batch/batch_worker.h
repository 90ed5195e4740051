#pragma once
// A batch worker: checks files of a plan one after another, each through its
// own Session running the plan's job, and writes each file's row. A file
// whose row is there for the same content and job is passed over, so a
// task run again, requeued or resumed does only what is missing.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "render/batch/batch_store.h"
#include "render/base/stop_token.h"

namespace vistrace {

enum class FileCheck { Checked, AlreadyDone, Stopped };

// Checks file `index` of the plan with `threads` threads; an unreadable file
// is a row with its message. Fails only when the row cannot be written.
Result<FileCheck> check_file(const BatchPlan& plan, size_t index, int32_t threads, const StopToken& stop);

// Checks every file of task `task`.
Status run_task(const BatchPlan& plan, size_t task, int32_t threads, const StopToken& stop);

}  // namespace vistrace
