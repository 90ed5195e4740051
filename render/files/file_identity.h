#pragma once
// Which file a path names, so that two names for one file are seen as one:
// an existing file by its device and inode (after following every symlink,
// so hard links, symlinks and "./x" all agree), a name that does not exist
// yet by its folder's device and inode and its own name.

#include <sys/types.h>

#include <string>

#include "render/base/result.h"

namespace vistrace {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string missing_name;  // empty when the file exists; device and inode are then its folder's

    bool exists() const { return missing_name.empty(); }
    auto operator<=>(const FileIdentity&) const = default;
};

// `path` with each symlink of its last component replaced by what it names,
// until a path that is no symlink (or does not exist). A link to a device,
// FIFO or socket is kept, since it is opened through the link. Fails on a
// loop.
Result<std::string> follow_links(const std::string& path);
// The folder part of a path ("." for a bare name) and the name in it.
std::string folder_of(const std::string& path);
std::string name_in_folder(const std::string& path);

// Failures give the system's reason only; the caller names the file.
Result<FileIdentity> identity_of(const std::string& path);
// The file behind an open descriptor (standard input or output).
Result<FileIdentity> identity_of_descriptor(int descriptor);

}  // namespace vistrace
