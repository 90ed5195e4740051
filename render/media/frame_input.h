#pragma once
// A source of pictures in the host format, read in order from the first frame
// of the material.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emuhost/host_frame.h"
#include "render/base/result.h"
#include "render/base/stop_token.h"
#include "render/base/timecode.h"
#include "render/conversion/row_band.h"
#include "render/media/frame_facts.h"
#include "render/media/stream_traits.h"

namespace vistrace {

// A frame read from the material, not yet converted into a host frame.
class CodedFrame {
public:
    virtual ~CodedFrame() = default;
    std::optional<FrameFacts> facts;  // as FrameInput::facts() gives them
};

// Converts one input's coded frames into host frames; each thread has its own.
class FrameConverter {
public:
    virtual ~FrameConverter() = default;
    // `frame` is given the input's size.
    virtual Status convert(CodedFrame& coded, HostFrame& frame) = 0;
    // From now on only the rows `rows` names need converting; the others may keep what they held.
    void convert_only(WantedRows rows) { wanted_ = std::move(rows); }

protected:
    // The rows a width x height picture needs; none for all of them.
    std::optional<RowBand> wanted(int32_t width, int32_t height) const {
        return wanted_ ? wanted_(width, height) : std::nullopt;
    }

private:
    WantedRows wanted_;
};

class FrameInput {
public:
    virtual ~FrameInput() = default;
    // Names the input in messages.
    virtual const std::string& name() const = 0;
    virtual const StreamTraits& traits() const = 0;
    // Frames in the material, where known before they are read.
    virtual std::optional<int64_t> frame_count() const = 0;
    // Reads the next frame into `frame`, which is given the input's size.
    // False at the end of the material.
    virtual Result<bool> read(HostFrame& frame) = 0;
    // Passes over the next frame without converting it. False at the end.
    virtual Result<bool> skip() = 0;
    // Passes over the first `count` frames, so the next read gives frame
    // `count`; returns the frames the material turned out to have when it
    // ends before. Inputs that can seek do so instead of reading. A stop
    // request ends the skipping as a failure.
    virtual Result<int64_t> skip_to(int64_t count, const StopToken& stop);
    // Makes the next read give frame `number`, before or after the frames
    // read so far, or the end when the material has no such frame.
    virtual Status seek(int64_t number);
    // The facts of the frame the last read() or skip() gave; none where the
    // input has nothing beyond the count of frames (frame_facts_counted()).
    virtual std::optional<FrameFacts> facts() const { return std::nullopt; }
    // The frame shown at `seconds` from the first frame.
    virtual int64_t frame_at_seconds(double seconds) const;
    // The clock of the frames' timecodes; none where the rate has none.
    virtual std::optional<TimecodeClock> timecode_clock() const;

    // Inputs that read a frame apart from converting it, so that conversions
    // run on other threads: read_coded() gives the next frame (null at the
    // end) and make_converter() a converter for one more thread. Others
    // return null from make_converter().
    virtual Result<std::unique_ptr<FrameConverter>> make_converter() { return std::unique_ptr<FrameConverter>(); }
    virtual Result<std::unique_ptr<CodedFrame>> read_coded() { return std::unique_ptr<CodedFrame>(); }
    // Frames read from now on (by read(), or by converters made from now
    // on) need only the rows `rows` names: nothing of the run reads the
    // others, which may keep what their buffer held. Inputs that convert
    // whole pictures ignore it.
    virtual void convert_only(WantedRows rows) { (void)rows; }
    // Something odd that reading passed over (whitespace after the last
    // frame), for a warning at the end of the run; empty when nothing was.
    virtual std::string warning() const { return {}; }
    // True when the material turned out damaged where it ended: cut off
    // before the frames it lists (warning() says where).
    virtual bool damaged() const { return false; }
    // The files the input reads, which no output may replace (standard input
    // and built-in patterns have none).
    virtual std::vector<std::string> files() const { return {}; }
    // Whether the input may read `path`; failure says why not.
    using FileCheck = std::function<Status(const std::string& path)>;
    // For inputs that open further files while reading (a playlist's segments): each is checked first.
    virtual void refuse_files(FileCheck) {}
};

// The facts of frame `number` of an input that counts its frames at its rate.
FrameFacts frame_facts_counted(const FrameInput& input, int64_t number);
// The rate of `traits` in frames a second.
double frames_per_second(const StreamTraits& traits);

}  // namespace vistrace
