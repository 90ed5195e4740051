/*
 * Wraps ThreadedInput and ThreadedOutput around a source and a sink that carry little more than a
 * number, and checks that frames keep their order and failures their message. The source hands out
 * coded numbers in sequence and a converter paints each into a picture; on the other side a
 * converter reads the number back from the picture before it is recorded in sequence. Since the
 * number travels in the pixels, a swapped or mixed-up picture shows. Whole-frame reading,
 * whole-frame writing and skipping answer with a failure, so the tests pass only when the stages
 * go by the coded and converted forms.
 */
#include <gtest/gtest.h>

#include "render/base/fit_frame.h"
#include "render/pipeline/threaded_input.h"
#include "render/pipeline/threaded_output.h"

using namespace vistrace;

namespace {

// Frame k is 8x2 of Y = k; coded frames carry k alone and convert on any thread.
struct NumberFrame final : CodedFrame {
    int16_t number;
};

class NumberConverter final : public FrameConverter {
public:
    // Keeps no state between calls, so converters can work side by side. The cast relies on
    // `coded` being a NumberFrame, the kind read_coded() below makes.
    Status convert(CodedFrame& coded, HostFrame& frame) override {
        const int16_t k = static_cast<NumberFrame&>(coded).number;
        fit_frame(frame, 8, 2);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 8; ++x) frame.at(x, y) = YcPixel{k, 0, 0};
        }
        return Done{};
    }
};

class NumberInput final : public FrameInput {
public:
    NumberInput(int16_t frames, int16_t failing) : frames_(frames), failing_(failing) {}
    const std::string& name() const override { return name_; }
    const StreamTraits& traits() const override { return traits_; }
    std::optional<int64_t> frame_count() const override { return frames_; }
    Result<bool> read(HostFrame&) override { return Failure{"read whole"}; }
    Result<bool> skip() override { return Failure{"skip"}; }
    Result<std::unique_ptr<FrameConverter>> make_converter() override {
        return std::unique_ptr<FrameConverter>(std::make_unique<NumberConverter>());
    }
    // next_ has neither a lock nor an atomic type, so calls must not overlap; the conversion is
    // the part left to other threads. The end of the clip is a success holding a null pointer,
    // which keeps it apart from a Failure.
    Result<std::unique_ptr<CodedFrame>> read_coded() override {
        if (next_ == failing_) return Failure{"clip: frame " + std::to_string(next_) + ": truncated"};
        if (next_ >= frames_) return std::unique_ptr<CodedFrame>();
        auto coded = std::make_unique<NumberFrame>();
        coded->number = next_++;
        return std::unique_ptr<CodedFrame>(std::move(coded));
    }

private:
    std::string name_ = "clip";
    StreamTraits traits_;
    int16_t frames_, failing_, next_ = 0;
};

// Converts a frame into its Y and writes the numbers in order; fails on frame `failing`.
struct NumberOutput final : FrameOutput {
    struct Converted final : ConvertedFrame {
        int16_t y;
    };
    struct Converter final : OutputConverter {
        Result<std::unique_ptr<ConvertedFrame>> convert(const HostFrame& picture,
                                                        std::unique_ptr<ConvertedFrame>) override {
            auto converted = std::make_unique<Converted>();
            // Takes the last pixel of the 8x2 picture, so a test that paints its own picture has
            // to fill row 1.
            converted->y = picture.at(7, 1).y;
            return std::unique_ptr<ConvertedFrame>(std::move(converted));
        }
    };
    explicit NumberOutput(std::vector<int32_t>& written, int32_t failing) : written_(written), failing_(failing) {}
    const std::string& name() const override { return name_; }
    bool single_frame() const override { return false; }
    Status write(int32_t, const HostFrame&) override { return Failure{"write whole"}; }
    std::unique_ptr<OutputConverter> make_converter() const override { return std::make_unique<Converter>(); }
    // The failing number is refused before anything is recorded, so it never enters written_. For
    // the others, comparing the Y with the number shows that the picture arrived under its own
    // number.
    Status write_converted(int32_t number, ConvertedFrame& converted) override {
        if (number == failing_) return Failure{"out.mp4: cannot write: No space left on device"};
        EXPECT_EQ(static_cast<Converted&>(converted).y, number);
        written_.push_back(number);
        return Done{};
    }
    Status finish() override { return Done{}; }
    // Refers to the test's own vector, which has to outlive this output. This lets the test see
    // the numbers after it has given the output away to ThreadedOutput.
    std::vector<int32_t>& written_;
    int32_t failing_;
    std::string name_ = "out.mp4";
};

TEST(ThreadedStages, FramesGoThroughInOrder) {
    ThreadedInput input(std::make_unique<NumberInput>(40, -1), 3, 4);
    std::vector<int32_t> written;
    ThreadedOutput output(std::make_unique<NumberOutput>(written, -1), 3, 4);
    HostFrame frame;
    for (int16_t k = 0; k < 40; ++k) {
        Result<bool> got = input.read(frame);
        ASSERT_TRUE(got.ok() && got.value()) << k;
        ASSERT_EQ(frame.at(0, 0).y, k);
        // The same frame object goes back into read() on the next round, so read() must deliver a
        // complete picture whatever write_taking() has left in it.
        ASSERT_TRUE(output.write_taking(k, frame).ok());
    }
    Result<bool> end = input.read(frame);
    // The end of the clip is no failure: the result is ok and holds false.
    EXPECT_TRUE(end.ok() && !end.value());
    // Frames may still be on their way when write_taking() returns, so the list is compared only
    // after finish().
    ASSERT_TRUE(output.finish().ok());
    std::vector<int32_t> expected(40);
    for (int32_t k = 0; k < 40; ++k) expected[static_cast<size_t>(k)] = k;
    EXPECT_EQ(written, expected);
}

TEST(ThreadedStages, FailuresComeBackWithTheirMessage) {
    ThreadedInput input(std::make_unique<NumberInput>(40, 5), 3, 4);
    HostFrame frame;
    // The source may be read ahead and meet its failure early, yet frames 0 to 4 must still be
    // delivered, with the failure in the place of frame 5.
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(input.read(frame).ok());
    Result<bool> failed = input.read(frame);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "clip: frame 5: truncated");

    std::vector<int32_t> written;
    ThreadedOutput output(std::make_unique<NumberOutput>(written, 7), 2, 2);
    Status status = Done{};
    for (int32_t k = 0; k < 40 && status.ok(); ++k) {
        HostFrame picture = HostFrame::with_margin(8, 2);
        // Painting row 1 is enough, as the output's converter reads pixel (7, 1).
        for (int32_t x = 0; x < 8; ++x) picture.at(x, 1).y = static_cast<int16_t>(k);
        status = output.write(k, picture);
    }
    // The failure on frame 7 may come back from a later write or not until the end. The loop
    // therefore stops at the first failed write, and finish() is asked only when no write has
    // reported it.
    if (status.ok()) status = output.finish();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "out.mp4: cannot write: No space left on device");
    // Later frames may already have been converted when frame 7 fails, but none of them may be
    // written after it.
    EXPECT_EQ(written, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
