/*
 * Collects a run's outputs and commits or abandons them as a group. open checks a path against the
 * identities in known_, then has OutputTarget create the target; commit finishes each target
 * before the first rename, so a write error shows while the old files are still in place. One
 * mutex guards known_ and targets_ in each method.
 */
#include "render/files/output_set.h"

#include "render/base/stop_request.h"

namespace vistrace {

std::string same_file_message(const std::string& output_label, const std::string& other_label, bool other_is_input) {
    return output_label + " and " + other_label + " are the same file; " +
           (other_is_input ? "the output would destroy the input, name another file"
                           : "give each output a file of its own");
}

void OutputSet::add_input(const FileIdentity& identity, const std::string& label) {
    const std::lock_guard lock(mutex_);
    known_.emplace(identity, Known{label, true});
}

Result<OutputTarget*> OutputSet::open(const std::string& path, const std::string& label) {
    // Checked before opening: opening a FIFO or a socket is already a write of sorts.
    Result<FileIdentity> identity = OutputTarget::identity_for(path);
    if (!identity.ok()) return Failure{label + ": " + identity.error()};
    const std::lock_guard lock(mutex_);
    // The lock is held from this lookup until the new identity is listed, so two threads cannot
    // both open the same file.
    if (const auto found = known_.find(identity.value()); found != known_.end()) {
        return Failure{same_file_message(label, found->second.label, found->second.input)};
    }
    Result<std::unique_ptr<OutputTarget>> opened = OutputTarget::open(path, label);
    if (!opened.ok()) return Failure{opened.error()};
    known_.emplace(opened.value()->identity(), Known{label, false});
    targets_.push_back(std::move(opened.value()));
    // The pointer stays valid while targets_ grows, since the vector moves unique_ptrs and not the
    // targets; a successful commit or an abandon ends its life.
    return targets_.back().get();
}

Status OutputSet::commit() {
    const std::lock_guard lock(mutex_);
    for (const std::unique_ptr<OutputTarget>& target : targets_) {
        Status finished = target->finish();
        if (!finished.ok()) {
            for (const std::unique_ptr<OutputTarget>& each : targets_) each->abandon();
            return finished;
        }
    }
    // Held across the whole loop, so a stop signal is not handled between two renames, with some
    // outputs new and others old.
    const StopSignalsHeld held;
    for (const std::unique_ptr<OutputTarget>& target : targets_) {
        Status committed = target->commit();
        // Those renamed before stay: their files are complete, and what they replaced is gone.
        if (!committed.ok()) {
            // Targets already renamed are no longer listed, so abandoning them removes nothing.
            for (const std::unique_ptr<OutputTarget>& each : targets_) each->abandon();
            return committed;
        }
    }
    targets_.clear();
    // Inputs stay known, so outputs opened later in the same set are still checked against them.
    std::erase_if(known_, [](const auto& entry) { return !entry.second.input; });
    return Done{};
}

void OutputSet::abandon() {
    const std::lock_guard lock(mutex_);
    for (const std::unique_ptr<OutputTarget>& target : targets_) target->abandon();
    targets_.clear();
    std::erase_if(known_, [](const auto& entry) { return !entry.second.input; });
}

}  // namespace vistrace
