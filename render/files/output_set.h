#pragma once
// Every output of one run, committed together: when all of them have been
// written in full, each temporary takes its name; when any fails (or the run
// stops), none does and every temporary is removed. No output may be the
// same file as an input the set was told of, or as another output of the
// set (compared by FileIdentity, so links and "./" do not hide it).
//
// Typical use:
//     OutputSet outputs;
//     outputs.add_input(identity, "in.y4m");          // for every input
//     Result<OutputTarget*> image = outputs.open("out.y4m", "out.y4m");
//     ... write through (*image)->stream() or descriptor() ...
//     Status done = outputs.commit();                  // or let it go: abandoned
//
// Targets may be opened during the run too (one per frame of a numbered PNG
// sequence); open() is then safe to call from one thread at a time.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/files/output_target.h"

namespace vistrace {

class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet() { abandon(); }
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // An input no output may replace; `label` names it in messages.
    void add_input(const FileIdentity& identity, const std::string& label);
    // Opens a target (see OutputTarget::open), refused when it is the same
    // file as an input or an output already opened. The set owns it.
    Result<OutputTarget*> open(const std::string& path, const std::string& label);
    // Finishes every target not finished yet; if all succeed, renames every
    // temporary over its name with the stop signals held. Otherwise abandons
    // them all and returns the first failure, with the system's reason.
    Status commit();
    // Removes every temporary (what went straight into a device or standard
    // output stays written).
    void abandon();

private:
    struct Known {
        std::string label;
        bool input;
    };
    std::mutex mutex_;
    // Every input and every target so far, by identity: a sequence of many
    // thousand PNG files is checked in log time per file.
    std::map<FileIdentity, Known> known_;
    std::vector<std::unique_ptr<OutputTarget>> targets_;
};

// "--stats ./out.y4m and out.y4m are the same file; ...", for an output that
// is the same file as an input or another output.
std::string same_file_message(const std::string& output_label, const std::string& other_label, bool other_is_input);

}  // namespace vistrace
