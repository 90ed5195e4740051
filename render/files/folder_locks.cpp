/*
 * Opens each folder, sorts the descriptors by device and inode, locks them in that order and keeps
 * them until the destructor closes them. The constructor reports no failure: a folder that cannot
 * be opened or examined is skipped.
 */
#include "render/files/folder_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace vistrace {

FolderLocks::FolderLocks(const std::vector<std::string>& folders) {
    struct Folder {
        dev_t device;
        ino_t inode;
        int descriptor;
    };
    std::vector<Folder> open;
    for (const std::string& folder : folders) {
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat status {};
        if (::fstat(descriptor, &status) != 0) {
            ::close(descriptor);
            continue;
        }
        open.push_back({status.st_dev, status.st_ino, descriptor});
    }
    // Sorting also puts two names of one folder side by side, which the duplicate check below
    // relies on.
    std::sort(open.begin(), open.end(), [](const Folder& a, const Folder& b) {
        return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
    });
    for (size_t i = 0; i < open.size(); ++i) {
        // flock belongs to the open file, not the process: locking a second descriptor of the same
        // folder would wait forever on the first.
        if (i > 0 && open[i].device == open[i - 1].device && open[i].inode == open[i - 1].inode) {
            ::close(open[i].descriptor);
            continue;
        }
        // A signal that interrupts the wait is handled once the commit is over; the wait goes on.
        while (::flock(open[i].descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
        descriptors_.push_back(open[i].descriptor);
    }
}

FolderLocks::~FolderLocks() {
    // Closing the descriptor releases its lock.
    for (const int descriptor : descriptors_) ::close(descriptor);
}

}  // namespace vistrace
