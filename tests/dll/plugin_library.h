#pragma once
// The plug-in as the host reaches it: loaded by file name, its one export
// resolved by name; it stays loaded until the program ends. Windows programs
// only.

#include <windows.h>

#include <cstdio>

#include "host/host_records.h"

namespace vistrace {

using GetFilterTableFunction = FilterTable* (*)();

// Null, with the reason on standard error, when the library does not load or
// lacks the export.
inline GetFilterTableFunction load_get_filter_table(const char* path) {
    HMODULE plugin = LoadLibraryA(path);
    if (plugin == nullptr) {
        std::fprintf(stderr, "%s: cannot load (error %lu)\n", path, GetLastError());
        return nullptr;
    }
    auto get_filter_table =
        reinterpret_cast<GetFilterTableFunction>(reinterpret_cast<void*>(GetProcAddress(plugin, "GetFilterTable")));
    if (get_filter_table == nullptr) std::fprintf(stderr, "%s: no export named GetFilterTable\n", path);
    return get_filter_table;
}

}  // namespace vistrace
