#pragma once
// What an input may reach beyond the local file or pipe it names: the
// network (URLs) and other files named by a playlist or list (HLS, DASH,
// concat). Both are off unless the command line asks for them.

#include <cstdint>

namespace vistrace {

struct InputAccess {
    bool network = false;             // --allow-network: URLs through FFmpeg's network protocols
    int32_t network_timeout_seconds = 10;  // a network read or connection that waits longer fails
    bool lists = false;               // --allow-lists: playlists and lists, every file they name checked
};

}  // namespace vistrace
