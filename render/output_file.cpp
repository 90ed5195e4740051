/*
 * Gives callers a temporary stream that finish() renames into place and the destructor otherwise
 * deletes; a null file_ means nothing is left to clean up.
 */
#include "render/output_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

Result<OutputFile> OutputFile::create(const std::string& path, const std::string& what) {
    if (path == "-") return OutputFile(path, stdout);
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return Failure{what + ": cannot create " + temporary + ": " + std::strerror(errno)};
    return OutputFile(path, file);
}

// Nulling the source's stream keeps its destructor from closing and removing the file this object
// now owns.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), file_(std::exchange(other.file_, nullptr)) {}

OutputFile::~OutputFile() {
    if (file_ == nullptr || standard_output()) return;
    std::fclose(file_);
    std::remove(temporary_name().c_str());
}

Failure OutputFile::write_error() const { return Failure{name() + ": cannot write: " + std::strerror(errno)}; }

Status OutputFile::finish() {
    // A failed flush leaves file_ set, so the destructor still closes and removes the temporary.
    if (std::fflush(file_) != 0) return write_error();
    if (standard_output()) return Done{};
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 || std::rename(temporary_name().c_str(), path_.c_str()) != 0) {
        // The message is built before remove(), which may overwrite errno.
        const Failure failure = write_error();
        std::remove(temporary_name().c_str());
        return failure;
    }
    return Done{};
}
