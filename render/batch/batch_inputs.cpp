/*
 * Expands the names of a command line into one flat list of files. Each name is walked as a
 * folder, read as a list or taken as it is, and the paths found all pass through one collector
 * that keeps the first of any duplicates. The first name that cannot be used ends the work with a
 * failure, and no partial list is returned.
 */
#include "render/batch/batch_inputs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace vistrace {

namespace {

namespace fs = std::filesystem;

std::string lower_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

class Collector {
public:
    void add(const fs::path& path) {
        std::error_code error;
        const fs::path absolute = fs::weakly_canonical(fs::absolute(path), error);
        // Resolving links makes two links to one file count once. If that fails, the absolute path
        // is only tidied as text.
        const std::string name = (error ? fs::absolute(path) : absolute).lexically_normal().string();
        if (seen_.insert(name).second) files_.push_back(name);
    }
    // Moves the list out, so it belongs at the end, after the last add.
    std::vector<std::string> take() { return std::move(files_); }

private:
    std::set<std::string> seen_;
    std::vector<std::string> files_;
};

}  // namespace

bool looks_like_video(const std::string& path) {
    static constexpr std::array<const char*, 19> EXTENSIONS = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".mxf", ".avi",
                                                               ".ts",  ".m2ts", ".mts", ".mpg", ".mpeg", ".m2v", ".vob",
                                                               ".dv",  ".y4m", ".h264", ".hevc", ".nut"};
    const std::string extension = lower_extension(path);
    return std::any_of(EXTENSIONS.begin(), EXTENSIONS.end(), [&](const char* e) { return extension == e; });
}

Result<std::vector<std::string>> batch_inputs(const std::vector<std::string>& names) {
    Collector files;
    for (const std::string& name : names) {
        std::error_code error;
        const fs::file_status status = fs::status(name, error);
        if (fs::is_directory(status)) {
            std::vector<fs::path> found;
            // Links to folders are not followed, the iterator's default, so a loop of links cannot
            // trap the walk.
            fs::recursive_directory_iterator walk(name, fs::directory_options::skip_permission_denied, error);
            if (error) return Failure{name + ": cannot read the folder: " + error.message()};
            for (const fs::directory_entry& entry : walk) {
                std::error_code entry_error;
                // An entry whose type cannot be read counts as no regular file and is passed over.
                if (entry.is_regular_file(entry_error) && looks_like_video(entry.path().string())) {
                    found.push_back(entry.path());
                }
            }
            // A directory walk has no set order; sorting gives the same list on each run over the
            // same files.
            std::sort(found.begin(), found.end());
            for (const fs::path& path : found) files.add(path);
        } else if (fs::is_regular_file(status) && lower_extension(name) == ".txt") {
            std::ifstream list(name);
            if (!list) return Failure{name + ": cannot read the list"};
            const fs::path folder = fs::path(name).parent_path();
            std::string line;
            while (std::getline(list, line)) {
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
                const size_t start = line.find_first_not_of(" \t");
                // Tested after leading blanks, so an indented # also starts a comment.
                if (start == std::string::npos || line[start] == '#') continue;
                const fs::path entry(line.substr(start));
                // A listed file that is missing becomes a row with its message, as any unreadable file.
                files.add(entry.is_absolute() ? entry : folder / entry);
            }
        } else if (fs::exists(status)) {
            // A file named outright is taken whatever its extension; the video extensions only
            // filter what a folder holds.
            files.add(name);
        } else {
            return Failure{name + ": no such file or folder"};
        }
    }
    return files.take();
}

}  // namespace vistrace
