#include "render/media/libav/libav_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

#include "render/base/printable_text.h"

namespace vistrace {

namespace {

// Messages of one run past this are left out, with one line saying so.
constexpr int MAX_MESSAGES = 10;
// How far up a line's parents are followed to a registered context.
constexpr int MAX_PARENTS = 8;

// The contexts of every live run: FFmpeg's callback is the process's, so its routing is too.
struct Routing {
    std::mutex mutex;
    std::map<const void*, LibavLog*> logs;
};

Routing& routing() {
    static Routing shared;
    return shared;
}

LibavLog* log_of(void* context) {
    for (int depth = 0; context != nullptr && depth < MAX_PARENTS; ++depth) {
        if (const auto found = routing().logs.find(context); found != routing().logs.end()) return found->second;
        const AVClass* type = *static_cast<const AVClass* const*>(context);
        if (type == nullptr || type->parent_log_context_offset == 0) return nullptr;
        context = *reinterpret_cast<void**>(static_cast<char*>(context) + type->parent_log_context_offset);
    }
    return nullptr;
}

void on_line(void* context, int level, const char* format, va_list arguments) {
    // libavutil passes on only lines up to its process-wide level (info unless someone sets it).
    if (context == nullptr || level > AV_LOG_INFO) return;
    const std::lock_guard lock(routing().mutex);
    LibavLog* log = log_of(context);
    if (log == nullptr) return;
    va_list copy;
    va_copy(copy, arguments);
    char line[1024];
    int prefix = log->raw() ? 1 : 0;
    av_log_format_line2(context, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    const AVClass* type = *static_cast<const AVClass* const*>(context);
    log->write(level, type != nullptr && type->item_name != nullptr ? type->item_name(context) : "", line);
}

}  // namespace

LibavLog::~LibavLog() {
    const std::lock_guard lock(routing().mutex);
    std::erase_if(routing().logs, [this](const auto& entry) { return entry.second == this; });
}

void LibavLog::route(const void* context) {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(on_line); });
    const std::lock_guard lock(routing().mutex);
    routing().logs[context] = this;
}

void LibavLog::write(int level, const char* component, const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    if (level_ == LibavLogLevel::Raw) {
        std::fprintf(stderr, "%s\n", printable_text(text).c_str());
        return;
    }
    if (level_ == LibavLogLevel::None || level > AV_LOG_WARNING) return;
    if (++shown_ > MAX_MESSAGES) {
        if (shown_ == MAX_MESSAGES + 1) {
            std::fprintf(stderr, "vistrace-render: %s: further messages of FFmpeg's libraries left out (--verbose "
                                 "shows them)\n", printable_text(name_).c_str());
        }
        return;
    }
    // Without the raw line's "[h264 @ 0x55d1...]" prefix: the component is named, its address is no one's business.
    const std::string kind = level <= AV_LOG_ERROR ? "error" : "warning";
    std::fprintf(stderr, "vistrace-render: %s: %s from FFmpeg's %s: %s\n", printable_text(name_).c_str(), kind.c_str(),
                 printable_text(component).c_str(), printable_text(text).c_str());
}

}  // namespace vistrace
