#include "render/view/monitor_view.h"

#include "host/filter_table.h"
#include "render/base/fit_frame.h"
#include "render/session/band_geometry.h"
#include "render/cli/command_line.h"
#include "render/media/frame_output.h"
#include "render/pipeline/render_loop.h"
#include "render/qc/band_report.h"

namespace vistrace {

namespace {

// The clip's frames from a given number on, as the render loop reads them.
class ClipWindowInput final : public FrameInput {
public:
    ClipWindowInput(ClipFrames& clip, HostColour host, StreamTraits traits)
        : clip_(clip), host_(host), traits_(std::move(traits)) {}
    const std::string& name() const override { return clip_.name(); }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return clip_.frame_count(); }
    Result<bool> read(HostFrame& frame) override {
        Result<std::shared_ptr<const HostFrame>> got = clip_.frame(next_, host_);
        if (!got.ok()) return Failure{got.error()};
        if (!got.value()) return false;
        const HostFrame& picture = *got.value();
        fit_frame(frame, picture.width(), picture.height());
        frame.copy_picture_from(picture.data(), picture.stride());
        ++next_;
        return true;
    }
    Result<bool> skip() override {
        ++next_;
        return true;
    }
    Result<int64_t> skip_to(int64_t count) override {
        next_ = count;
        return count;
    }

private:
    ClipFrames& clip_;
    HostColour host_;
    StreamTraits traits_;
    int64_t next_ = 0;
};

// Keeps the one monitor the loop writes.
class MonitorCapture final : public FrameOutput {
public:
    explicit MonitorCapture(HostFrame& monitor) : monitor_(monitor) {}
    const std::string& name() const override { return name_; }
    bool single_frame() const override { return false; }
    Status write(int32_t, const HostFrame& picture) override {
        fit_frame(monitor_, picture.width(), picture.height());
        monitor_.copy_picture_from(picture.data(), picture.stride());
        return Done{};
    }
    Status write_taking(int32_t, HostFrame& picture) override {
        std::swap(monitor_, picture);
        return Done{};
    }
    Status finish() override { return Done{}; }

private:
    HostFrame& monitor_;
    std::string name_ = "the viewer";
};

class FiguresCapture final : public FrameTap {
public:
    FiguresCapture(const EmulatedHost& host, LevelMapping levels, BandStatistics& figures)
        : host_(host), levels_(levels), figures_(figures) {}
    Status see(int32_t number, const HostFrame& picture) override {
        figures_ = measure_band(number, picture, host_scope_settings(host_, picture.width(), picture.height()), levels_);
        return Done{};
    }

private:
    const EmulatedHost& host_;
    LevelMapping levels_;
    BandStatistics& figures_;
};

}  // namespace

HostColour view_host_colour(const ViewSettings& settings) { return automatic_host_colour(settings.values, false); }

// The plug-in is loaded once, as a host loads it, and draws every frame asked for.
MonitorView::MonitorView(ClipFrames& clip, LevelMapping levels)
    : clip_(clip), levels_(levels), host_(GetFilterTable()) {
    host_.init();
}

MonitorView::~MonitorView() { host_.exit(); }

Result<MonitorFrame> MonitorView::render(int64_t number, const ViewSettings& settings) {
    const HostColour colour = view_host_colour(settings);
    Result<std::shared_ptr<const HostFrame>> picture = clip_.frame(number, colour);
    if (!picture.ok()) return Failure{picture.error()};
    if (!picture.value()) return Failure{clip_.name() + ": has no frame " + std::to_string(number)};
    Result<StreamTraits> traits = clip_.traits(colour);
    if (!traits.ok()) return Failure{traits.error()};

    const std::lock_guard<std::mutex> hold(lock_);
    apply_settings(settings.values, host_);
    MonitorFrame frame;
    frame.number = number;
    frame.picture = picture.value();
    ClipWindowInput input(clip_, colour, traits.value());
    MonitorCapture output(frame.monitor);
    BandGeometry geometry(host_, BandGiven{}, settings.every_line);
    FiguresCapture figures(host_, levels_, frame.figures);
    Progress progress(false, 1);
    const FrameRange range{static_cast<int32_t>(number), static_cast<int32_t>(number)};
    const Result<int64_t> rendered = render_frames(input, output, host_, range, progress, {&geometry, &figures});
    if (!rendered.ok()) return Failure{rendered.error()};
    return frame;
}

}  // namespace vistrace
