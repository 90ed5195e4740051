#pragma once
// Before anything is written: is an output the same file as an input, or as
// another output? Files are compared by FileIdentity (links followed, hard
// links seen), and a numbered output pattern counts with every file it
// would write: each existing file of its folder whose name it would give a
// frame, and each other output not made yet whose name it would give too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/base/result.h"
#include "render/files/file_identity.h"
#include "render/files/sequence_pattern.h"

namespace vistrace {

struct NamedFile {
    FileIdentity identity;
    std::string label;
};

class AliasCheck {
public:
    // An input file, "-" for standard input; `label` names it in messages.
    Status add_input(const std::string& path, const std::string& label);
    // A single output file, "-" for standard output.
    Status add_output(const std::string& path, const std::string& label);
    // A numbered output that writes the files of frames first..last (no
    // last: as many as the input has).
    void add_output_pattern(const SequencePattern& pattern, const std::string& label, int64_t first,
                            std::optional<int64_t> last);
    // The first alias, as "A and B are the same file; ...".
    Status check() const;
    const std::vector<NamedFile>& inputs() const { return inputs_; }

private:
    struct Pattern {
        SequencePattern pattern;
        std::string label;
        int64_t first;
        std::optional<int64_t> last;
        bool writes(std::optional<int64_t> number) const { return number && *number >= first && (!last || *number <= *last); }
    };
    Status check_pattern(const Pattern& pattern) const;

    std::vector<NamedFile> inputs_;
    std::vector<NamedFile> outputs_;
    std::vector<Pattern> patterns_;
};

}  // namespace vistrace
