#pragma once
// One output file of a run: opened before the first frame is written,
// written, then committed (it takes its name) or abandoned (nothing of it
// remains). Nothing the run did not make is ever destroyed, and no partial
// file is ever left under the name.
//
// - A regular file, or a name that does not exist yet, is written to a
//   temporary file created exclusively in the same folder
//   (".NAME.XXXXXXXX.part"), and commit() renames it over the name. An
//   existing file keeps its permissions; one this process may not write is
//   refused, not replaced.
// - A symlink is followed: the file it names is the one written or replaced,
//   the link itself stays.
// - Anything else (a device, a FIFO, a socket, standard output "-") is
//   written straight into, in order, with no rename; commit() has nothing
//   left to do and abandon() cannot take back what was written.
// - A directory is refused.
//
// Every temporary is listed in temporary_files, so even a process ended at
// once by a second signal removes it. Writing goes through stream() (stdio
// on the descriptor), or, for a library that does its own writing, through
// descriptor() or the path writing_path(); a target is written one way.
// Use targets through an OutputSet, which commits a run's outputs together.

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "render/base/result.h"
#include "render/files/file_identity.h"
#include "render/files/temporary_files.h"

namespace vistrace {

class OutputTarget {
public:
    // `path` as the user gave it ("-" for standard output); `label` heads
    // every message ("out.y4m", "--stats st.jsonl").
    static Result<std::unique_ptr<OutputTarget>> open(const std::string& path, const std::string& label);
    // The file `path` would end up as, found without opening anything.
    static Result<FileIdentity> identity_for(const std::string& path);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    const std::string& label() const { return label_; }
    // The file the target ends up as (links followed; standard output's own).
    const FileIdentity& identity() const { return identity_; }
    // Written straight into (device, FIFO, socket, standard output): no
    // temporary, no rename, and not seekable.
    bool direct() const { return temporary_.empty(); }
    bool standard_output() const { return final_path_ == "-"; }

    int descriptor() const { return descriptor_; }
    // A buffered stream on descriptor(), made on first use.
    std::FILE* stream();
    // The path to open for writing: the temporary, or the target itself when
    // direct ("/dev/stdout" for standard output).
    std::string writing_path() const;

    // "<label>: cannot write: <reason>", the reason taken from errno now.
    Failure write_error() const;
    // Flushes and closes the file, so every write error has been seen (a
    // network file system reports some only at close); the temporary keeps
    // its name. Nothing may be written afterwards. Repeating it does nothing.
    // There is no fsync: like ffmpeg, a run does not wait for the disk, so
    // after a system crash an output may hold less than was written.
    Status finish();
    // Gives a finished temporary its name. Only OutputSet calls it.
    Status commit();
    // Removes the temporary; a direct target is just closed. Repeating it, or
    // calling it after commit(), does nothing.
    void abandon();

private:
    static constexpr int STDOUT_DESCRIPTOR = 1;
    OutputTarget(std::string label, std::string final_path, FileIdentity identity)
        : label_(std::move(label)), final_path_(std::move(final_path)), identity_(std::move(identity)) {}
    // `mode` is that of the file replaced, or none for a new file (the umask decides).
    Status create_temporary(std::optional<mode_t> mode);
    Status open_direct(mode_t type);
    void close_descriptor();

    std::string label_;
    std::string final_path_;  // links followed; "-" for standard output
    FileIdentity identity_;
    std::string temporary_;   // empty when direct
    temporary_files::Entry* listed_ = nullptr;
    int descriptor_ = -1;
    std::FILE* stream_ = nullptr;
    bool finished_ = false;
};

}  // namespace vistrace
