#pragma once
// Work in parts side by side: part(0) on the calling thread, each other part
// on a thread of its own; every part is done when it returns.

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace vistrace {

template <typename Part>
void run_parts(int32_t count, const Part& part) {
    std::vector<std::jthread> helpers;
    helpers.reserve(static_cast<size_t>(std::max(count - 1, 0)));
    for (int32_t i = 1; i < count; ++i) helpers.emplace_back([&part, i] { part(i); });
    if (count > 0) part(0);
}

}  // namespace vistrace
