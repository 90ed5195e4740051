// A small Windows host: loads the plug-in by file name, resolves its one
// export by name and runs the comparison scenarios through it.
#include <windows.h>

#include <cstdio>

#include "tests/dll/scenarios.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLUGIN.auf OUTPUT\n", argv[0]);
        return 2;
    }
    HMODULE plugin = LoadLibraryA(argv[1]);
    if (plugin == nullptr) {
        std::fprintf(stderr, "%s: cannot load (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    using GetFilterTableFunction = FilterTable* (*)();
    auto get_filter_table = reinterpret_cast<GetFilterTableFunction>(
        reinterpret_cast<void*>(GetProcAddress(plugin, "GetFilterTable")));
    if (get_filter_table == nullptr) {
        std::fprintf(stderr, "%s: no export named GetFilterTable\n", argv[1]);
        return 1;
    }
    FilterTable* table = get_filter_table();
    if (table != get_filter_table()) {
        std::fprintf(stderr, "%s: GetFilterTable returned two different tables\n", argv[1]);
        return 1;
    }
    std::FILE* output = std::fopen(argv[2], "wb");
    if (output == nullptr) {
        std::perror(argv[2]);
        return 2;
    }
    const int status = run_scenarios(table, output);
    if (std::fclose(output) != 0) return 2;
    FreeLibrary(plugin);
    return status;
}
