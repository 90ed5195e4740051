#pragma once
// A file that appears under its name only once it is complete: written as
// <path>.part and renamed by finish(); dropped when destroyed unfinished.
// The path "-" stands for standard output, which is only flushed.

#include <cstdio>
#include <string>

#include "render/result.h"

class OutputFile {
public:
    // Creates <path>.part; `what` begins the message when that fails.
    static Result<OutputFile> create(const std::string& path, const std::string& what);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    std::FILE* stream() const { return file_; }
    bool standard_output() const { return path_ == "-"; }
    // "standard output" or the path, for messages.
    std::string name() const { return standard_output() ? "standard output" : path_; }
    // "<name>: cannot write: <reason>", the reason taken from errno.
    Failure write_error() const;
    Status finish();

private:
    OutputFile(std::string path, std::FILE* file) : path_(std::move(path)), file_(file) {}
    std::string temporary_name() const { return path_ + ".part"; }

    std::string path_;
    std::FILE* file_;
};
