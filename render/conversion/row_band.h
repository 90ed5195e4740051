#pragma once
// The rows of a picture that a run reads, so that a conversion can leave the
// others alone.

#include <cstdint>
#include <functional>
#include <optional>

namespace vistrace {

// Rows first .. first + count - 1.
struct RowBand {
    int32_t first = 0;
    int32_t count = 0;
};

// For a width x height picture, the rows anything reads; none for every row.
using WantedRows = std::function<std::optional<RowBand>(int32_t width, int32_t height)>;

}  // namespace vistrace
