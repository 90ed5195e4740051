// A small Windows host: loads the plug-in by file name, resolves its one
// export by name and runs the comparison scenarios through it.
#include <windows.h>

#include <cstdio>

#include "tests/dll/scenarios.h"
#include "tests/dll/plugin_library.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLUGIN.auf OUTPUT\n", argv[0]);
        return 2;
    }
    GetFilterTableFunction get_filter_table = load_get_filter_table(argv[1]);
    if (get_filter_table == nullptr) return 1;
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
    return status;
}
