#pragma once
// The files of a numbered input sequence, found the same way whatever the
// images' format: from the first number (--start-number, else the lowest
// number the pattern gives a file of its folder) up to the first number
// whose file is missing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/files/sequence_pattern.h"

namespace vistrace {

struct SequenceFiles {
    SequencePattern pattern;
    int64_t first = 0;
    int64_t count = 0;  // 0 when no file of the sequence exists

    std::string path(int64_t index) const { return pattern.path(first + index); }
    std::vector<std::string> paths() const;
};

// Where the pattern's number is part of a folder's name, the first number is 0, or 1 when there is no file 0.
SequenceFiles find_sequence(SequencePattern pattern, std::optional<int64_t> start_number);

}  // namespace vistrace
