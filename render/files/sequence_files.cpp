/*
 * Finds the run of existing files that a numbered pattern names. find_sequence settles the first
 * number, from the caller, a folder listing or a probe of 0 and 1, then counts upwards until a
 * file is missing. Numbers stop at INT32_MAX.
 */
#include "render/files/sequence_files.h"

#include <dirent.h>

#include <filesystem>
#include <memory>

namespace vistrace {

namespace {

bool exists(const std::string& path) {
    // With an error code the call does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

// The lowest number of a file in the pattern's folder that the pattern names.
std::optional<int64_t> lowest_number(const SequencePattern& pattern) {
    const std::optional<std::string> folder = pattern.folder();
    if (!folder) return std::nullopt;
    // An empty folder part means the current folder, which opendir needs spelled as ".".
    std::unique_ptr<DIR, FolderCloser> listing(opendir(folder->empty() ? "." : folder->c_str()));
    if (!listing) return std::nullopt;
    std::optional<int64_t> lowest;
    while (const dirent* entry = readdir(listing.get())) {
        // The folder part goes back in front because number_of compares the whole path, prefix
        // included.
        const std::optional<int64_t> number = pattern.number_of(*folder + entry->d_name);
        // readdir gives no useful order, so each entry is compared with the lowest so far.
        if (number && *number >= 0 && *number <= INT32_MAX && (!lowest || *number < *lowest)) lowest = number;
    }
    return lowest;
}

}  // namespace

std::vector<std::string> SequenceFiles::paths() const {
    std::vector<std::string> all;
    for (int64_t index = 0; index < count; ++index) all.push_back(path(index));
    return all;
}

SequenceFiles find_sequence(SequencePattern pattern, std::optional<int64_t> start_number) {
    SequenceFiles files{std::move(pattern)};
    if (start_number) {
        files.first = *start_number;
    } else if (const std::optional<int64_t> lowest = lowest_number(files.pattern)) {
        files.first = *lowest;
    } else {
        // Starts at 1 only when file 1 exists and file 0 does not; with neither, first is 0 and
        // count stays 0.
        files.first = !exists(files.pattern.path(0)) && exists(files.pattern.path(1)) ? 1 : 0;
    }
    while (files.first + files.count <= INT32_MAX && exists(files.path(files.count))) ++files.count;
    return files;
}

}  // namespace vistrace
