#pragma once
// FFmpeg's own log lines, routed to the run whose contexts wrote them.
// libavutil has one log callback for the whole process; this file installs
// it once and sets no log level. Each input or output registers its format
// and codec contexts with the run's LibavLog; a line is routed by its
// context, or by the context it names as its parent (a decoder's image
// checks, a demuxer's stream). Lines of contexts no run registered are
// dropped: no run asked for them.

#include <string>

namespace vistrace {

enum class LibavLogLevel {
    None,      // -q: nothing of FFmpeg's
    Messages,  // warnings and errors as the renderer's own lines, a few per run
    Raw,       // --verbose: every line libavutil passes on (down to its info level), as FFmpeg writes it
};

class LibavLog {
public:
    // `name` (the input or output) heads each message.
    LibavLog(LibavLogLevel level, std::string name) : level_(level), name_(std::move(name)) {}
    ~LibavLog();
    LibavLog(const LibavLog&) = delete;
    LibavLog& operator=(const LibavLog&) = delete;

    // Routes the lines of `context` here until this log ends.
    void route(const void* context);
    bool raw() const { return level_ == LibavLogLevel::Raw; }
    // Called by the process's callback, with the routing held: one line.
    void write(int level, const char* component, const std::string& line);

private:
    LibavLogLevel level_;
    std::string name_;
    int shown_ = 0;
};

}  // namespace vistrace
