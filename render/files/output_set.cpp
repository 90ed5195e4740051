#include "render/files/output_set.h"

#include <set>

#include "render/base/stop_request.h"
#include "render/files/folder_locks.h"

namespace vistrace {

std::string same_file_message(const std::string& output_label, const std::string& other_label, bool other_is_input) {
    return output_label + " and " + other_label + " are the same file; " +
           (other_is_input ? "the output would destroy the input, name another file"
                           : "give each output a file of its own");
}

void OutputSet::add_input(const FileIdentity& identity, const std::string& label) {
    const std::lock_guard lock(mutex_);
    inputs_.emplace(identity, label);
}

Result<OutputTarget*> OutputSet::open(const std::string& path, const std::string& label) {
    // Checked before opening: opening a FIFO or a socket is already a write of sorts.
    Result<FileIdentity> identity = OutputTarget::identity_for(path);
    if (!identity.ok()) return Failure{label + ": " + identity.error()};
    Result<FileIdentity> place = OutputTarget::place_for(path);
    if (!place.ok()) return Failure{label + ": " + place.error()};
    const std::lock_guard lock(mutex_);
    if (const auto found = inputs_.find(identity.value()); found != inputs_.end()) {
        return Failure{same_file_message(label, found->second, true)};
    }
    if (const auto found = outputs_.find(place.value()); found != outputs_.end()) {
        return Failure{same_file_message(label, found->second, false)};
    }
    Result<std::unique_ptr<OutputTarget>> opened = OutputTarget::open(path, label);
    if (!opened.ok()) return Failure{opened.error()};
    outputs_.emplace(place.value(), label);
    targets_.push_back(std::move(opened.value()));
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
    const StopSignalsHeld held;
    std::set<std::string> folders;
    for (const std::unique_ptr<OutputTarget>& target : targets_) {
        if (!target->direct()) folders.insert(folder_of(target->writing_path()));
    }
    const FolderLocks locked({folders.begin(), folders.end()});
    for (size_t i = 0; i < targets_.size(); ++i) {
        Status committed = targets_[i]->commit();
        if (!committed.ok()) {
            // All or nothing: those renamed before give back what they replaced.
            for (size_t j = i; j-- > 0;) targets_[j]->restore();
            for (const std::unique_ptr<OutputTarget>& each : targets_) each->abandon();
            return committed;
        }
    }
    for (const std::unique_ptr<OutputTarget>& target : targets_) target->drop_replaced();
    targets_.clear();
    outputs_.clear();
    return Done{};
}

bool OutputSet::reader_gone() {
    const std::lock_guard lock(mutex_);
    for (const std::unique_ptr<OutputTarget>& target : targets_) {
        if (target->reader_gone()) return true;
    }
    return false;
}

void OutputSet::abandon() {
    const std::lock_guard lock(mutex_);
    for (const std::unique_ptr<OutputTarget>& target : targets_) target->abandon();
    targets_.clear();
    outputs_.clear();
}

}  // namespace vistrace
