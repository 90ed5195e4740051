#pragma once
// One run of the plug-in over one input, as the command line, the viewer and
// batch workers all drive it. A session opens the job's input and owns its
// emulated host and the plug-in instance (scratch included) that host runs,
// and a run traces on instances of its own beside it (one a thread);
// nothing of it is shared with another session, so several can live in one
// process, on threads of their own, and each is stopped by its own token.
//
//     Result<std::unique_ptr<Session>> session = Session::open(job, messages, stop);
//     RunOutcome outcome = session.value()->run(stop);        // the whole job, to its outputs
//     Result<SessionFrame> shown = session.value()->frame(250, settings);  // one frame, for a viewer

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emuhost/emulated_host.h"
#include "emuhost/host_frame.h"
#include "render/media/frame_input.h"
#include "render/qc/band_light.h"
#include "render/qc/band_statistics.h"
#include "render/qc/qc_report.h"
#include "render/session/frame_cache.h"
#include "render/session/render_job.h"
#include "render/base/stop_token.h"

namespace vistrace {

// Where a session's lines for the user go, one line a call without its end:
// the colour it reads the input with, notices ("notice: ...") and warnings
// ("warning: ..."). The command line prints them after "vistrace-render: ".
using MessageSink = std::function<void(const std::string& line)>;

enum class RunEnd {
    Done,
    Failed,   // reading, rendering or writing failed
    Refused,  // the job cannot run as given (an output that is an input, a band outside the frame)
    Stopped,  // the stop token asked; no output was made or replaced
    ReaderGone,  // the reader of a pipe written into went away (`-o - | head`); nothing was committed
};

struct RunOutcome {
    RunEnd end = RunEnd::Done;
    std::string message;   // why it failed or was refused; empty when done or stopped
    int64_t frames = 0;    // frames written
    bool damaged = false;  // the input was damaged: frames corrupt, missing or cut off (warnings name them)
    std::string summary;   // the summary table, when the job asks for one; lines end in '\n'
    std::optional<QcReport> qc;  // the verdict, when the job asks for one
};

// A picture as 8-bit RGB, three bytes a pixel in the order R, G, B, rows packed.
struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;
};
// The host's own conversion of `frame` (BT.601, as the plug-in's RGB waveform sees it).
RgbPicture rgb_picture(const HostFrame& frame);

// What Session::frame makes beside the picture, the monitor and the figures.
struct FrameParts {
    bool marked = false;  // the picture with the measured lines marked
};

// One frame as a viewer shows it.
struct SessionFrame {
    int32_t number = 0;
    std::shared_ptr<const HostFrame> picture;  // the frame as it reaches the plug-in, as the session holds it
    HostFrame marked;   // the picture with the measured lines marked (position display), where asked for
    std::shared_ptr<const HostFrame> monitor;  // what the plug-in made of it under the settings asked for
    // The monitor with the light scale beside it (PQ and HLG handed over
    // coded, YC waveform, the job's light scale not off); empty otherwise.
    HostFrame scaled_monitor;
    BandStatistics band;  // the measured lines' figures, as --stats writes them (light included)
    FrameFacts facts;     // its time, timecode and damage
    SettingValues drawn_with;  // what the plug-in was handed: the guides on the HDR reference white included

    // What the renderer writes for this frame: the monitor, with its light scale where it has one.
    const HostFrame& written() const { return scaled_monitor.width() > 0 ? scaled_monitor : *monitor; }
};

// How a frame's monitor meets the light scale, as a job's fields of the same names say it for a run.
struct LightScaleLook {
    LightScaleChoice light_scale = LightScaleChoice::Auto;
    bool guide_levels_given = false;
    bool guide_display_given = false;
};

// How a session's frames are asked for.
enum class FrameAccess {
    InOrder,  // run(), or frame() stepping on
    Random,   // frame() anywhere (a viewer): the decoder has more threads for the frames from a key frame on
};

class Session {
public:
    // Opens the job's input. `stop` ends a wait for a slow source; the
    // session keeps no reference to `messages` beyond its own life.
    // `cache_bytes` bounds the frames frame() keeps.
    static Result<std::unique_ptr<Session>> open(const RenderJob& job, MessageSink messages,
                                                 const StopToken& stop = {},
                                                 size_t cache_bytes = FrameCache::DEFAULT_BYTES,
                                                 FrameAccess access = FrameAccess::InOrder);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const RenderJob& job() const { return job_; }
    const std::string& input_name() const { return input_name_; }
    const StreamTraits& traits() const { return traits_; }
    // Frames in the material, where known before they are read.
    std::optional<int64_t> frame_count() const { return frame_count_; }

    // Renders the job's frames to its outputs, reading straight through; the
    // outputs take their names only when the whole run succeeded. Call once.
    RunOutcome run(const StopToken& stop);

    // Frame `number` of the material under `settings` (the job's band
    // options apply), with the ±span window of frames around it, read
    // through the frame cache: any order of numbers works, and frames
    // already held are not read again. The input's colour is read as the job
    // says (its automatic host colour follows the job's settings, not
    // these); a viewer that wants it to follow a change of layout opens a
    // session on the changed job. The frames after it are read ahead
    // meanwhile, on threads of the session's own; the plug-in shares each
    // frame's lines among instances of its own (as many as the job's
    // threads give the plug-in).
    Result<SessionFrame> frame(int32_t number, const SettingValues& settings, FrameParts parts = {});
    // The same with the light scale and its guides as `look` says, not the job.
    Result<SessionFrame> frame(int32_t number, const SettingValues& settings, const LightScaleLook& look,
                               FrameParts parts = {});
    // Another thread's way to make a frame() under way give up while it is still decoding towards
    // its frame (a viewer asked for another meanwhile): that frame() fails, and so does every seek
    // until resume_seeking(). The frames read so far are kept.
    void give_up_seeking() { give_up_->store(StopSource::STOPPED_BY_REQUEST); }
    void resume_seeking() { give_up_->store(0); }
    bool seeking_given_up() const { return give_up_->load() != 0; }
    // The frame's record (its band's figures, time, timecode and damage) as one JSON object, as --stats writes it.
    std::string band_json(const SessionFrame& shown) const;

private:
    Session(RenderJob job, MessageSink messages, std::unique_ptr<FrameInput> input, size_t cache_bytes,
            std::optional<int32_t> decoder_threads, std::unique_ptr<std::atomic<int>> give_up);
    void say(const std::string& line) const;
    // Makes the cache hold frames first..last of the material, where they exist.
    Status hold_frames(int32_t first, int32_t last);
    // The input positioned so that its next read gives frame `number`.
    Status position_input(int32_t number);
    // Reads the input's next frame into the cache: the number it has, or none at the end.
    Result<std::optional<int32_t>> read_next(int32_t expected);
    // The input, reading ahead on threads of its own.
    void read_ahead();

    RenderJob job_;
    MessageSink messages_;
    std::unique_ptr<FrameInput> input_;  // null once run() took it
    bool reading_ahead_ = false;         // input_ reads ahead (frame())
    std::optional<int32_t> decoder_threads_;  // of the input, where the job's do not say
    std::unique_ptr<std::atomic<int>> give_up_;  // the input's seek stop, set by give_up_seeking()
    bool position_lost_ = false;  // a read failed while seeking was given up: the next frame is sought
    std::string input_name_;
    StreamTraits traits_;
    std::optional<LightMeter> light_meter_;  // PQ and HLG input
    std::optional<int64_t> frame_count_;
    std::unique_ptr<EmulatedHost> host_;
    bool initialised_ = false;
    // Random access (frame()).
    FrameCache cache_;
    int64_t next_read_ = 0;               // the frame the input reads next
    std::optional<int64_t> material_end_;  // the number of frames, once reading found the end
    std::map<int32_t, FrameFacts> facts_;  // of the frames read for frame()
    HostFrame incoming_;
    // The plug-in's frames; those no SessionFrame holds any longer are used again.
    std::vector<std::shared_ptr<HostFrame>> buffers_;
    std::shared_ptr<HostFrame> buffer(int32_t width, int32_t height);
};

}  // namespace vistrace
