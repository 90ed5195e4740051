/*
 * Turns a path into a FileIdentity that can be compared. identity_of resolves the links of the
 * last component through follow_links and stats the result; when nothing is there, it stats the
 * folder instead and keeps the name beside the folder's numbers. Failures take their text from
 * errno, so errno must still hold the failed call's reason when system_failure runs.
 */
#include "render/files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace vistrace {

namespace {

// As the kernel allows when it resolves a path itself.
constexpr int MAX_LINKS = 40;

Failure system_failure() { return Failure{std::strerror(errno)}; }

}  // namespace

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // For "/out.y4m" the slash is at 0, and the substring before it would be empty instead of the
    // root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<std::string> follow_links(const std::string& path) {
    std::string current = path;
    // A chain of 40 links still resolves, as the 41st pass finds the file; a longer chain or a
    // loop ends in ELOOP below.
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            // A missing name is a result here, not a failure: a dangling link resolves to the name
            // it points to, which an output may then create.
            if (errno == ENOENT) return current;
            return system_failure();
        }
        if (!S_ISLNK(status.st_mode)) return current;
        // A link to a pipe, socket or device (/dev/stdout, /proc/self/fd/N) is opened through the
        // link: what such a link reads as need not be a path at all.
        struct stat named_status {};
        if (::stat(current.c_str(), &named_status) == 0 && !S_ISREG(named_status.st_mode) &&
            !S_ISDIR(named_status.st_mode)) {
            return current;
        }
        // readlink cuts a long target silently and adds no terminator, so a buffer filled to its
        // last byte counts as too long.
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) return system_failure();
        if (static_cast<size_t>(length) == target.size()) {
            errno = ENAMETOOLONG;
            return system_failure();
        }
        const std::string named(target.data(), static_cast<size_t>(length));
        // A relative target starts from the link's own folder: "a/link" naming "b" becomes "a/b".
        // For a bare link name the target already reads from the current folder.
        current = named.starts_with('/') || current.find('/') == std::string::npos
                      ? named
                      : folder_of(current) + "/" + named;
    }
    errno = ELOOP;
    return system_failure();
}

Result<FileIdentity> identity_of(const std::string& path) {
    Result<std::string> followed = follow_links(path);
    if (!followed.ok()) return Failure{followed.error()};
    struct stat status {};
    if (::stat(followed.value().c_str(), &status) == 0) return FileIdentity{status.st_dev, status.st_ino, {}};
    if (errno != ENOENT) return system_failure();
    // "out/new.y4m" and "./out/new.y4m" agree here: same folder device and inode, same name
    // "new.y4m".
    const std::string folder = folder_of(followed.value());
    if (::stat(folder.c_str(), &status) != 0) {
        return Failure{"cannot create a file in " + folder + ": " + std::strerror(errno)};
    }
    return FileIdentity{status.st_dev, status.st_ino, name_in_folder(followed.value())};
}

Result<FileIdentity> identity_of_descriptor(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return Failure{std::strerror(errno)};
    return FileIdentity{status.st_dev, status.st_ino, {}};
}

}  // namespace vistrace
