#pragma once
// The temporary files of this process that a signal handler must remove
// before the process ends at once. Entries are claimed before their file is
// created and released after it was renamed or removed, so the list never
// misses a file; a name listed whose file does not exist is harmless.
//
// remove_all() reads the list without locks or allocation and calls only
// unlink(), so it may run in a signal handler on any thread. Entries are
// reused, never freed: the list is as long as the most temporaries that
// existed at one time.

#include <string>

namespace vistrace {

namespace temporary_files {

struct Entry;

// Lists `path`; the returned entry stays valid for the life of the process.
Entry* add(const std::string& path);
// Takes the entry off the list (the file is gone or has its final name).
void release(Entry* entry);
// Removes every listed file. Async-signal-safe.
void remove_all() noexcept;

}  // namespace temporary_files

}  // namespace vistrace
