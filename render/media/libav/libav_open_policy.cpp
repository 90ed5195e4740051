/*
 * Sets the limits libavformat opens an input under, and tells beforehand whether a local file is a
 * list and which files a concat list names. open_options turns an InputAccess into the dictionary
 * for the open; with lists off, its format list is built by passing each registered demuxer
 * through reads_a_list. list_format_of puts the same test to the demuxer probed from a file's
 * first bytes, so both rest on one table of names. concat_entries parses a list by itself and
 * sends each name through local_path_of. Nothing is kept between calls.
 */
#include "render/media/libav/libav_open_policy.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

#include <array>
#include <cctype>
#include <cstring>
#include <fstream>


namespace vistrace {

namespace {

// Demuxers that open other files by the names the input holds.
constexpr std::array<std::string_view, 5> LIST_FORMATS = {"concat", "hls", "dash", "imf", "webm_dash_manifest"};

bool is_list_name(std::string_view name) {
    for (const std::string_view list : LIST_FORMATS) {
        if (name == list) return true;
    }
    return false;
}

// Every demuxer this build of libavformat has but the list readers.
std::string formats_without_lists() {
    // The iterator keeps its place in `state`, which must start as null; a null format ends the
    // walk.
    std::string names;
    void* state = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
        if (reads_a_list(*format)) continue;
        names += (names.empty() ? "" : ",") + std::string(format->name);
    }
    return names;
}

}  // namespace

bool names_protocol(std::string_view name) {
    // "file:x" passes, while "C:/x" and "dir/a:b" do not, the last because a slash cannot stand in
    // a protocol's name. A plain file called "clip:1.mov" does count as a protocol.
    const size_t colon = name.find(':');
    // One letter before a colon would be a drive on other systems; libavformat needs two.
    if (colon == std::string_view::npos || colon < 2) return false;
    if (std::isalpha(static_cast<unsigned char>(name[0])) == 0) return false;
    for (const char c : name.substr(0, colon)) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string local_path_of(std::string_view name) {
    // Tested first, because "file:" is itself a protocol name and would otherwise give an empty
    // path.
    if (name.starts_with("file:")) return std::string(name.substr(5));
    if (names_protocol(name)) return {};
    return std::string(name);
}

AVDictionary* open_options(const InputAccess& access) {
    AVDictionary* options = nullptr;
    // "pipe" for standard input; image sequences open each image through "file".
    av_dict_set(&options, "protocol_whitelist",
                access.network ? "file,pipe,http,https,tcp,tls,udp,rtp,rtsp,rtmp,rtmps,srt,crypto,httpproxy,hls"
                               : "file,pipe",
                0);
    if (!access.lists) av_dict_set(&options, "format_whitelist", formats_without_lists().c_str(), 0);
    if (access.network) {
        // 5 seconds become 5000000. Widening before the product keeps long timeouts from
        // overflowing 32 bits.
        const std::string microseconds = std::to_string(int64_t{access.network_timeout_seconds} * 1000000);
        av_dict_set(&options, "rw_timeout", microseconds.c_str(), 0);
        av_dict_set(&options, "timeout", microseconds.c_str(), 0);
        // HTTP would otherwise reconnect and wait again after the timeout.
        av_dict_set(&options, "reconnect", "0", 0);
    }
    return options;
}

bool reads_a_list(const AVInputFormat& format) {
    // Some demuxers carry several names ("mov,mp4,m4a,...").
    std::string_view names = format.name;
    // For "mov,mp4" this tests "mov", then "mp4"; the last name has no comma, so substr takes the
    // rest and the loop ends.
    while (!names.empty()) {
        const size_t comma = names.find(',');
        if (is_list_name(names.substr(0, comma))) return true;
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return false;
}

std::string list_format_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    // Probing may read past the data, so zeroed padding follows it and is not counted in buf_size.
    std::string data(4096 + AVPROBE_PADDING_SIZE, '\0');
    file.read(data.data(), 4096);
    AVProbeData probe{};
    probe.filename = path.c_str();
    probe.buf = reinterpret_cast<unsigned char*>(data.data());
    probe.buf_size = static_cast<int>(file.gcount());
    const AVInputFormat* format = av_probe_input_format(&probe, 1);
    return format != nullptr && reads_a_list(*format) ? format->name : "";
}

std::vector<std::string> concat_entries(const std::string& list_path) {
    std::vector<std::string> entries;
    std::ifstream list(list_path);
    const size_t slash = list_path.find_last_of('/');
    // Keeps the slash: "/a/list.txt" gives "/a/", and a bare "list.txt" gives an empty folder.
    const std::string folder = slash == std::string::npos ? "" : list_path.substr(0, slash + 1);
    std::string line;
    while (std::getline(list, line)) {
        const char* cursor = line.c_str();
        cursor += std::strspn(cursor, " \t\r");
        const size_t keyword = std::strcspn(cursor, " \t\r");
        // Other directives and comments are passed over; a list that cannot be read yields no
        // entries.
        if (std::string_view(cursor, keyword) != "file") continue;
        cursor += keyword;
        cursor += std::strspn(cursor, " \t\r");
        // Undoes quotes and backslashes, so a quoted name with spaces stays whole. The token is
        // allocated by libavutil, hence av_free.
        char* token = av_get_token(&cursor, " \t\r");
        if (token == nullptr) continue;
        std::string name = token;
        av_free(token);
        if (name.empty()) continue;
        std::string path = local_path_of(name);
        if (path.empty()) continue;  // another protocol: the whitelist refuses it
        if (path.front() != '/') path = folder + path;
        entries.push_back(path);
    }
    return entries;
}

}  // namespace vistrace
