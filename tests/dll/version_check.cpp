// Reads the plug-in's version resource through the Windows API, as
// Explorer's Properties does, and the information text of its filter table;
// prints them as NAME=VALUE lines for the test to compare.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "host/filter_table.h"
#include "tests/dll/plugin_library.h"

namespace {

// The order here is the order of the output lines. A name absent from the resource is reported as
// missing and does not end the program.
const char* const STRING_NAMES[] = {"ProductName", "ProductVersion", "FileVersion", "FileDescription",
                                    "LegalCopyright", "OriginalFilename"};

// Each DWORD packs two 16-bit parts, the more significant first: high 0x00010002 and low
// 0x00030004 print as 1.2.3.4.
void print_version(const char* name, DWORD high, DWORD low) {
    std::printf("%s=%u.%u.%u.%u\n", name, unsigned{HIWORD(high)}, unsigned{LOWORD(high)}, unsigned{HIWORD(low)},
                unsigned{LOWORD(low)});
}

}  // namespace

// The resource is read from the file first and the plug-in loaded last, so the version lines are
// printed even when loading fails. Wrong usage returns 2, a failed step 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PLUGIN.auf\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) {
        std::fprintf(stderr, "%s: no version resource (error %lu)\n", path, GetLastError());
        return 1;
    }
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(path, 0, size, info.data())) {
        std::fprintf(stderr, "%s: cannot read the version resource (error %lu)\n", path, GetLastError());
        return 1;
    }

    void* value = nullptr;
    UINT length = 0;
    // Queries return pointers into info rather than copies, so info must outlive every use of
    // value.
    if (!VerQueryValueA(info.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::fprintf(stderr, "%s: no fixed file information\n", path);
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    print_version("FixedFileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    print_version("FixedProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    std::printf("FileType=%s\n", fixed->dwFileType == VFT_DLL ? "DLL" : "other");

    // The strings live in the block of the first translation, as Explorer reads them.
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
        std::fprintf(stderr, "%s: no translation table\n", path);
        return 1;
    }
    const auto* translation = static_cast<const WORD*>(value);
    for (const char* name : STRING_NAMES) {
        char query[128];
        // The block name is both numbers as four hex digits: 0x0409 and 0x04b0 give
        // \StringFileInfo\040904b0\ProductName.
        std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
        if (VerQueryValueA(info.data(), query, &value, &length) && length > 0) {
            std::printf("%s=%s\n", name, static_cast<const char*>(value));
        } else {
            std::printf("%s is missing\n", name);
        }
    }

    vistrace::GetFilterTableFunction get_filter_table = vistrace::load_get_filter_table(path);
    if (get_filter_table == nullptr) return 1;
    // The text belongs to the plug-in, which is still loaded here.
    std::printf("Information=%s\n", get_filter_table()->information);
    return 0;
}
