// Runs the comparison scenarios on the core linked into this program.
#include <cstdio>

#include "host/filter_table.h"
#include "tests/dll/scenarios.h"

using namespace vistrace;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::FILE* output = std::fopen(argv[1], "wb");
    if (output == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    const int status = run_scenarios(GetFilterTable(), output);
    return std::fclose(output) == 0 ? status : 2;
}
