#pragma once
// Exclusive locks on folders (flock on the folder itself), held for the
// lifetime of the object: runs that commit into the same folder take turns,
// so the files one run renames there are never mixed with another's. Taken
// in the order of the folders' identities, so two runs never wait on each
// other. A folder that cannot be locked (a file system without flock) is
// left unlocked.

#include <string>
#include <vector>

namespace vistrace {

class FolderLocks {
public:
    explicit FolderLocks(const std::vector<std::string>& folders);
    ~FolderLocks();
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    std::vector<int> descriptors_;
};

}  // namespace vistrace
