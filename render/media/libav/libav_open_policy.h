#pragma once
// How the renderer lets libavformat open an input: local files and pipes
// only (a protocol whitelist, which nested opens inherit), no demuxer that
// reads other files by the names a list holds (a format whitelist) unless
// lists are allowed, network protocols with a timeout only when the network
// is allowed.

#include <string>
#include <string_view>
#include <vector>

#include "render/media/input_access.h"

struct AVDictionary;
struct AVInputFormat;

namespace vistrace {

// True for a name with a protocol ("http://host/x", "tcp:...", "file:x"), as libavformat reads it.
bool names_protocol(std::string_view name);
// The local path of a name libavformat opens through its file protocol ("file:x" is x), or empty
// when it names another protocol.
std::string local_path_of(std::string_view name);
// The options for avformat_open_input (the caller frees them with av_dict_free).
AVDictionary* open_options(const InputAccess& access);
// The demuxers that read other files named in the input: playlists (HLS, DASH), concat lists, IMF.
bool reads_a_list(const AVInputFormat& format);
// The list demuxer libavformat would pick for the local file at `path`, or empty when it is none.
std::string list_format_of(const std::string& path);
// The files a concat list names, resolved the way the concat demuxer resolves them.
std::vector<std::string> concat_entries(const std::string& list_path);

}  // namespace vistrace
