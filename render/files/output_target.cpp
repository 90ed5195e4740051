/*
 * Writes one output either to a temporary beside its final name or straight into a device, FIFO,
 * socket or standard output. open picks the way from what stat reports; then come the writing,
 * finish, which closes the file and reports write errors, and commit, which renames. abandon
 * undoes whatever is still pending, and the destructor calls it. An empty temporary_ marks a
 * direct target, and a non-null listed_ marks a temporary that still has to be renamed or removed.
 */
#include "render/files/output_target.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "render/base/stop_request.h"

namespace vistrace {

namespace {

// Leaves room for the temporary's dot, suffix and ".part" within a file name's 255 bytes.
constexpr size_t MAX_NAME_IN_TEMPORARY = 200;
constexpr int MAX_TEMPORARY_TRIES = 100;

// Maps 8 bytes to 8 characters. sizeof LETTERS counts the terminator, so the divisor is 36: a byte
// of 37 gives index 1, "b".
std::string random_letters() {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Only uniqueness matters here, and O_EXCL guarantees it; vary the name another way.
        static unsigned counter = 0;
        // The counter makes a second call in the same process differ, and the process id tells
        // parallel runs apart.
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        std::memcpy(bytes, &seed, sizeof seed);
    }
    std::string letters;
    for (const unsigned char byte : bytes) letters.push_back(LETTERS[byte % (sizeof LETTERS - 1)]);
    return letters;
}

// Returns a connected descriptor, or -1 with errno set as ::open does, so open_direct handles both
// the same way.
int connect_socket(const std::string& path) {
    sockaddr_un address{};
    // A path as long as sun_path is refused too, since the copy below includes the terminator.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, and the caller reports the reason connect gave.
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

}  // namespace

// Returns a target ready for writing. Once the target exists, an early return lets its destructor
// clean up whatever was made so far.
Result<std::unique_ptr<OutputTarget>> OutputTarget::open(const std::string& path, const std::string& label) {
    if (path.empty()) return Failure{label + ": an empty name names no file"};
    if (path == "-") {
        Result<FileIdentity> identity = identity_of_descriptor(STDOUT_DESCRIPTOR);
        if (!identity.ok()) return Failure{label + ": " + identity.error()};
        std::unique_ptr<OutputTarget> target(new OutputTarget(label, path, identity.value()));
        // Descriptor and stream are borrowed from the process; finish and abandon check
        // standard_output() so as not to close them.
        target->descriptor_ = STDOUT_DESCRIPTOR;
        target->stream_ = stdout;
        return target;
    }
    Result<std::string> followed = follow_links(path);
    if (!followed.ok()) return Failure{label + ": " + followed.error()};
    Result<FileIdentity> identity = identity_of(followed.value());
    if (!identity.ok()) return Failure{label + ": " + identity.error()};
    // From here the target holds the resolved path, so the temporary lies in the folder of the
    // file a link names, and the rename replaces that file and not the link.
    std::unique_ptr<OutputTarget> target(new OutputTarget(label, followed.value(), identity.value()));

    struct stat status {};
    Status opened = Done{};
    if (::stat(followed.value().c_str(), &status) != 0) {
        if (errno != ENOENT) return Failure{label + ": " + std::strerror(errno)};
        opened = target->create_temporary(std::nullopt);
    } else if (S_ISDIR(status.st_mode)) {
        return Failure{label + ": is a directory; name a file"};
    } else if (S_ISREG(status.st_mode)) {
        // The rename would replace a file the user may not write (one made read-only to keep it); a
        // shell's redirection or ffmpeg would refuse it too.
        if (::faccessat(AT_FDCWD, target->final_path_.c_str(), W_OK, AT_EACCESS) != 0) {
            return Failure{label + ": cannot write: " + std::strerror(errno)};
        }
        // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
        opened = target->create_temporary(status.st_mode & 07777);
        // The replacement belongs to whoever owned the file (possible only for root; else it stays ours).
        if (opened.ok() && (status.st_uid != ::geteuid() || status.st_gid != ::getegid())) {
            const int ignored = ::fchown(target->descriptor_, status.st_uid, status.st_gid);
            (void)ignored;
        }
    } else {
        opened = target->open_direct(status.st_mode & S_IFMT);
    }
    if (!opened.ok()) return Failure{opened.error()};
    return target;
}

Result<FileIdentity> OutputTarget::identity_for(const std::string& path) {
    return path == "-" ? identity_of_descriptor(STDOUT_DESCRIPTOR) : identity_of(path);
}

// Tries random names until one can be created exclusively. The members are set only on success, so
// after a failure the target has nothing to remove.
Status OutputTarget::create_temporary(std::optional<mode_t> mode) {
    std::string name = name_in_folder(final_path_);
    // With the cut, the longest temporary name is 1 + 200 + 1 + 8 + 5 = 215 bytes.
    if (name.size() > MAX_NAME_IN_TEMPORARY) name.resize(MAX_NAME_IN_TEMPORARY);
    const std::string folder = folder_of(final_path_);
    for (int attempt = 0; attempt < MAX_TEMPORARY_TRIES; ++attempt) {
        const std::string candidate = folder + "/." + name + "." + random_letters() + ".part";
        // Listed before it exists and created in one step with the signals held, so no signal
        // can leave it behind, nor remove a file of that name made by someone else.
        const StopSignalsHeld held;
        temporary_files::Entry* entry = temporary_files::add(candidate);
        // A new file asks for 0666 and the umask takes its share: 022 leaves 0644.
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
        if (descriptor < 0) {
            const int error = errno;
            // Off the list before the next try: on EEXIST the file belongs to someone else, and a
            // cleanup would delete it. Leaving the loop body also lets held signals through
            // between tries.
            temporary_files::release(entry);
            if (error == EEXIST) continue;
            return Failure{label_ + ": cannot create a file in " + folder + ": " + std::strerror(error)};
        }
        // The umask may have taken bits the replaced file had.
        if (mode) ::fchmod(descriptor, *mode);
        temporary_ = candidate;
        listed_ = entry;
        descriptor_ = descriptor;
        return Done{};
    }
    return Failure{label_ + ": cannot create a file in " + folder + ": every temporary name tried was taken"};
}

Status OutputTarget::open_direct(mode_t type) {
    // A socket file cannot be opened with open, so it is connected to. Opening a FIFO for writing
    // waits for a reader, and O_NOCTTY keeps a terminal from becoming the controlling one.
    descriptor_ = type == S_IFSOCK ? connect_socket(final_path_)
                                   : ::open(final_path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0) return Failure{label_ + ": cannot open for writing: " + std::strerror(errno)};
    return Done{};
}

OutputTarget::~OutputTarget() { abandon(); }

std::FILE* OutputTarget::stream() {
    // The stream takes over the descriptor: fclose closes both, which is why finish and abandon
    // close one or the other. If fdopen fails, the result is null and the descriptor stays open.
    if (stream_ == nullptr && descriptor_ >= 0) stream_ = ::fdopen(descriptor_, "wb");
    return stream_;
}

std::string OutputTarget::writing_path() const {
    if (!direct()) return temporary_;
    return standard_output() ? "/dev/stdout" : final_path_;
}

Failure OutputTarget::write_error() const { return Failure{label_ + ": cannot write: " + std::strerror(errno)}; }

Status OutputTarget::finish() {
    if (finished_) return Done{};
    // Set before the work, because even a failed close must not be repeated: the number could by
    // then belong to another file. A second call returns Done whatever the first one reported.
    finished_ = true;
    int error = 0;
    // The first error is kept, since the close that follows can change errno.
    if (stream_ != nullptr && std::fflush(stream_) != 0) error = errno;
    if (standard_output()) {
        // Standard output is flushed and let go, but stays open for the rest of the process.
        descriptor_ = -1;
        stream_ = nullptr;
    } else {
        const int closed = stream_ != nullptr ? std::fclose(stream_) : ::close(descriptor_);
        if (closed != 0 && error == 0) error = errno;
        stream_ = nullptr;
        descriptor_ = -1;
    }
    if (error == 0) return Done{};
    // write_error reads errno, so the saved reason is put back first.
    errno = error;
    return write_error();
}

// Expects finish to have run, as stdio could otherwise still hold unwritten data. When the rename
// fails, listed_ stays set and abandon can still remove the temporary.
Status OutputTarget::commit() {
    if (direct() || listed_ == nullptr) return Done{};
    if (::rename(temporary_.c_str(), final_path_.c_str()) != 0) {
        return Failure{label_ + ": cannot give the finished file its name: " + std::strerror(errno)};
    }
    // The temporary's name is gone after the rename, so it leaves the list used for cleanup.
    temporary_files::release(listed_);
    listed_ = nullptr;
    return Done{};
}

// Closes without reporting errors, as the content is being given up. After commit listed_ is null,
// so the finished file is not touched.
void OutputTarget::abandon() {
    if (stream_ != nullptr && !standard_output()) std::fclose(stream_);
    else if (descriptor_ >= 0 && !standard_output()) ::close(descriptor_);
    stream_ = nullptr;
    descriptor_ = -1;
    // Keeps a later finish from closing descriptor -1 and reporting an error.
    finished_ = true;
    if (listed_ != nullptr) {
        ::unlink(temporary_.c_str());
        // Released after the unlink, so an exit between the two still finds the temporary on the
        // list.
        temporary_files::release(listed_);
        listed_ = nullptr;
    }
}

}  // namespace vistrace
