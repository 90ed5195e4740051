#pragma once
// The viewer's local web server: the page, built into the binary, and the
// frames, monitors, figures and graphs of the one file it was started on.
// Every request must pass the access guard; bad parameters are answered with
// 400 and a JSON message.

#include <cstdint>
#include <memory>
#include <string>

#include "render/conversion/yc_encoding.h"
#include "render/base/result.h"
#include "render/view/view_settings.h"

namespace vistrace {

class ViewClip;

struct ViewServerOptions {
    std::string listen = "127.0.0.1";
    int32_t port = 0;  // 0: a free one
    ViewSettings start;  // the settings the page opens with
    LevelMapping levels = LevelMapping::Nominal;
};

class ViewServer {
public:
    ViewServer(ViewClip& clip, ViewServerOptions options);
    // For a file that cannot be read (`error` says why, in the renderer's words): the page shows it.
    ViewServer(std::string name, std::string error, ViewServerOptions options);
    ~ViewServer();

    // Binds the port; the address to open, token included.
    Result<std::string> bind();
    // Answers requests until stop().
    void run();
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vistrace
