/*
 * Runs the filter inside EmulatedHost and checks what it asks of the host, which buffer holds the
 * result and which pixels change. A typical test sets trackbars and checkboxes, calls process,
 * then reads the Outcome, the recorded calls and the two frames. patterned and padding_intact work
 * as a pair: one fills the padding with a canary, the other looks for damage to it. Line selection
 * and settings decoding are tested directly, without a host, and the in-place test builds its own
 * hosts because it must be able to leave out init.
 */
#include "host/callbacks.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "emuhost/emulated_host.h"
#include "host/filter_table.h"
#include "scope/scope_settings.h"
#include "tests/support/layouts.h"

using namespace vistrace;

namespace {

// 0x5A5A is 23130, far above the 0..4095 luma that patterned writes, so a picture pixel that
// strays into the padding is noticed.
constexpr YcPixel CANARY = {0x5A5A, -0x5A5A, 0x1234};

// A frame whose picture holds a varied pattern and whose padding (columns
// past the width, rows past the height) holds the canary.
HostFrame patterned(int32_t width, int32_t height, int32_t seed = 0) {
    // Five spare columns and two spare rows: a 64 x 48 picture lies in a 69 x 50 buffer. This
    // makes stride and width differ, so code that mixes them up fails.
    HostFrame frame(width, height, width + 5, height + 2, CANARY);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.at(x, y) = YcPixel{static_cast<int16_t>((x * 37 + y * 11 + seed) % 4096),
                                     static_cast<int16_t>((x * 13 - y * 7) % 2048),
                                     static_cast<int16_t>((y * 29 - x * 3 + seed) % 2048)};
    return frame;
}

bool padding_intact(const HostFrame& frame) {
    for (int32_t y = 0; y < frame.max_height(); ++y)
        for (int32_t x = 0; x < frame.stride(); ++x) {
            // Picture pixels are skipped; what is left is the strip right of the width and the
            // rows below the height.
            if (x < frame.width() && y < frame.height()) continue;
            const YcPixel& p = frame.at(x, y);
            if (p.y != CANARY.y || p.cb != CANARY.cb || p.cr != CANARY.cr) return false;
        }
    return true;
}

// The test framework builds a new fixture for each test, so settings never carry over from one
// test to the next, and init and exit bracket every test body. Within one test they do persist, so
// a loop over cases must set again whatever an earlier case changed.
class Driver : public ::testing::Test {
protected:
    Driver() : host(GetFilterTable()) { host.init(); }
    ~Driver() override { host.exit(); }

    // Serves frames 0..count-1 of a patterned clip as neighbours.
    void serve_clip(int32_t width, int32_t height, int32_t count) {
        clip.clear();
        for (int32_t n = 0; n < count; ++n) clip.push_back(patterned(width, height, n * 100));
        // The host gets pointers into clip, so they hold only until the next serve_clip. A number
        // outside 0..count-1 gives null, which is how a missing neighbour looks; a count of 0
        // makes every frame missing.
        host.set_frame_source([this](int32_t n) -> const HostFrame* {
            return n >= 0 && n < static_cast<int32_t>(clip.size()) ? &clip[static_cast<size_t>(n)] : nullptr;
        });
    }

    // The pointers lead into the host's own list, in the order the calls were made, so they must
    // be used before more calls are recorded.
    std::vector<const ServiceCall*> calls_of(ServiceCall::Kind kind) const {
        std::vector<const ServiceCall*> found;
        for (const ServiceCall& call : host.calls())
            if (call.kind == kind) found.push_back(&call);
        return found;
    }

    EmulatedHost host;
    std::vector<HostFrame> clip;
};

// The one question the filter asks is whether the host is saving. On yes it returns 1 with the
// result in edit, before it declares a cache or writes a pixel.
TEST_F(Driver, WhileSavingTouchesNothing) {
    HostFrame edit = patterned(64, 48), temp = patterned(64, 48, 7);
    const HostFrame edit_before = edit, temp_before = temp;
    host.set_saving(true);
    host.record_calls(true);
    const EmulatedHost::Outcome outcome = host.process(3, edit, temp);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_FALSE(outcome.result_in_temp);
    EXPECT_EQ(host.last_request().edit_image, edit.data());
    EXPECT_EQ(host.last_request().temp_image, temp.data());
    EXPECT_EQ(edit.storage().size(), edit_before.storage().size());
    // same_picture covers the visible pixels and padding_intact the rest, so together they cover
    // the whole buffer.
    EXPECT_TRUE(edit.same_picture(edit_before) && padding_intact(edit));
    EXPECT_TRUE(temp.same_picture(temp_before) && padding_intact(temp));
    ASSERT_EQ(host.calls().size(), 1u);
    EXPECT_EQ(host.calls()[0].kind, ServiceCall::QuerySaving);
}

TEST_F(Driver, AsksSavingThenDeclaresTheCacheThenFetchesTheWindowInOrder) {
    serve_clip(64, 48, 20);
    // A span of 5 at frame 10 makes the window 5..15. Frame 10 is already in edit, which leaves
    // ten frames to fetch.
    host.set_track(TRACK_SPAN, 5);
    HostFrame edit = clip[10], temp = patterned(64, 48);
    host.record_calls(true);
    const EmulatedHost::Outcome outcome = host.process(10, edit, temp);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.result_in_temp);
    const std::vector<ServiceCall>& calls = host.calls();
    // One saving query, one cache declaration and ten fetches make the twelve calls.
    ASSERT_GE(calls.size(), 12u);
    EXPECT_EQ(calls[0].kind, ServiceCall::QuerySaving);
    EXPECT_EQ(calls[0].arguments[0], reinterpret_cast<intptr_t>(&host.last_request()));
    EXPECT_EQ(calls[1].kind, ServiceCall::SetCacheSize);
    // The cache is declared with the buffer's size, 69 x 50 here, not the picture's 64 x 48; the
    // next argument is its ten frames, twice the span.
    EXPECT_EQ(calls[1].arguments[1], edit.stride());
    EXPECT_EQ(calls[1].arguments[2], edit.max_height());
    EXPECT_EQ(calls[1].arguments[3], 10);
    EXPECT_EQ(calls[1].arguments[4], 0);
    const std::vector<const ServiceCall*> fetches = calls_of(ServiceCall::GetCachedFrame);
    const int32_t expected[] = {5, 6, 7, 8, 9, 11, 12, 13, 14, 15};
    ASSERT_EQ(fetches.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(fetches[i]->arguments[1], reinterpret_cast<intptr_t>(host.last_request().edit_handle));
        EXPECT_EQ(fetches[i]->arguments[2], expected[i]) << i;
    }
    EXPECT_TRUE(calls_of(ServiceCall::ConvertRowToRgb).empty());
}

TEST_F(Driver, RgbLayoutConvertsEveryRowOfEveryFrameOfTheWindow) {
    serve_clip(100, 480, 5);
    host.set_check(CHECK_RGB, 1);
    host.set_track(TRACK_SPAN, 2);
    HostFrame edit = clip[2], temp = patterned(100, 480);
    host.record_calls(true);
    host.process(2, edit, temp);
    const std::vector<const ServiceCall*> conversions = calls_of(ServiceCall::ConvertRowToRgb);
    // Frame 2 with a span of 2 covers frames 0 to 4, the current one included: 5 x 480 = 2400
    // rows, each converted over the picture's 100 pixels and not the stride's 105.
    ASSERT_EQ(conversions.size(), 5u * 480u);
    for (const ServiceCall* call : conversions) EXPECT_EQ(call->arguments[2], 100);
}

// The position display wins over the RGB layout and ignores the span. The cache is still declared
// once, so that step comes whatever is displayed.
TEST_F(Driver, PositionDisplayFetchesAndConvertsNothing) {
    serve_clip(64, 48, 5);
    host.set_check(CHECK_POSITION, 1);
    host.set_check(CHECK_RGB, 1);
    host.set_track(TRACK_SPAN, 5);
    HostFrame edit = clip[2], temp = patterned(64, 48);
    host.record_calls(true);
    host.process(2, edit, temp);
    EXPECT_EQ(calls_of(ServiceCall::SetCacheSize).size(), 1u);
    EXPECT_TRUE(calls_of(ServiceCall::GetCachedFrame).empty());
    EXPECT_TRUE(calls_of(ServiceCall::ConvertRowToRgb).empty());
}

TEST_F(Driver, PositionDisplayInvertsLumaOfExactlyTheSelectedLines) {
    const int16_t before[] = {0, 1000, 2048, 4095, 4096, -16};
    // The expected values flip the low twelve bits, which equals 4095 - y only within 0..4095.
    // Outside it, 4096 (0x1000) becomes 0x1FFF, or 8191, and -16 (0xFFF0) becomes 0xF00F, or
    // -4081.
    const int16_t after[] = {4095, 3095, 2047, 0, 8191, -4081};
    struct Case {
        const char* name;
        int32_t vertical, vectorscope, start, width;
    };
    const Case cases[] = {{"rows", 0, 0, 3, 2}, {"columns", 1, 0, 4, 3}, {"vectorscope columns", 1, 1, 4, 3},
                          {"past the edge", 0, 0, 500, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame edit(10, 8, 14, 9, CANARY), temp = patterned(10, 8);
        // Cb holds the column and Cr the negated row, so a pixel that was moved, or whose chroma
        // was touched, gives itself away.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 10; ++x)
                edit.at(x, y) = YcPixel{before[(x + y) % 6], static_cast<int16_t>(x), static_cast<int16_t>(-y)};
        const HostFrame temp_before = temp;
        host.set_check(CHECK_POSITION, 1);
        host.set_check(CHECK_VERTICAL, c.vertical);
        host.set_check(CHECK_VECTORSCOPE, c.vectorscope);
        // Columns are chosen by the X trackbar and rows by Y, so only the one that matters is set
        // for each case.
        host.set_track(c.vertical ? TRACK_X : TRACK_Y, c.start);
        host.set_track(TRACK_WIDTH, c.width);
        const EmulatedHost::Outcome outcome = host.process(0, edit, temp);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_FALSE(outcome.result_in_temp);
        const int32_t extent = c.vertical ? 10 : 8;
        // The expected band is worked out here without select_lines. For the last case, 500 is
        // past 8 rows, so first is 7; 7 + 9 passes the edge, so last is 7 too and a single row is
        // inverted.
        const int32_t first = c.start < extent ? c.start : extent - 1;
        const int32_t last = first + c.width <= extent ? first + c.width - 1 : extent - 1;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const int32_t line = c.vertical ? x : y;
                const bool selected = line >= first && line <= last;
                const YcPixel& p = edit.at(x, y);
                EXPECT_EQ(p.y, selected ? after[(x + y) % 6] : before[(x + y) % 6]) << x << "," << y;
                EXPECT_EQ(p.cb, x);
                EXPECT_EQ(p.cr, -y);
            }
        EXPECT_TRUE(padding_intact(edit));
        EXPECT_TRUE(temp.same_picture(temp_before));
    }
}

TEST_F(Driver, CheckboxValueTwoCountsAsOff) {
    HostFrame edit = patterned(32, 16), temp = patterned(32, 16);
    const HostFrame edit_before = edit;
    host.set_check(CHECK_POSITION, 2);
    // Only 1 switches a checkbox on. With 2 the monitor is drawn as usual, which shows in the
    // result being in temp and edit staying as it was.
    EXPECT_TRUE(host.process(0, edit, temp).result_in_temp);
    EXPECT_TRUE(edit.same_picture(edit_before));
}

TEST_F(Driver, MissingNeighboursAreSkipped) {
    const struct {
        const char* name;
        int32_t vectorscope, rgb;
    } layouts[] = {{"yc waveform", 0, 0}, {"rgb waveform", 0, 1}, {"vectorscope", 1, 0}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        host.set_check(CHECK_VECTORSCOPE, layout.vectorscope);
        host.set_check(CHECK_RGB, layout.rgb);
        // Frame 0 of a one-frame clip: every neighbour of a span-2 window is missing.
        serve_clip(40, 30, 1);
        // Both canvases start with the same pixels, so a difference at the end can only come from
        // the window.
        HostFrame edit = clip[0], alone = patterned(40, 30), windowed = patterned(40, 30);
        host.set_track(TRACK_SPAN, 0);
        host.process(0, edit, alone);
        host.set_track(TRACK_SPAN, 2);
        // Both runs must trace the same frame, so edit is set afresh before the second.
        edit = clip[0];
        host.process(0, edit, windowed);
        EXPECT_TRUE(windowed.same_picture(alone));
    }
}

// A frame with no pixels, or whose buffer is smaller than its picture, is handed back with result
// 1 and the result in edit.
TEST_F(Driver, EmptyOrUnaddressableFramesAreReturnedUntouched) {
    struct Case {
        const char* name;
        int32_t width, height, stride, max_height;
    };
    const Case cases[] = {{"no columns", 0, 8, 8, 8},          {"no rows", 8, 0, 8, 8},
                          {"negative width", -4, 8, 8, 8},     {"stride below width", 8, 4, 6, 4},
                          {"max height below height", 8, 4, 8, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame edit(c.width, c.height, c.stride, c.max_height, CANARY);
        HostFrame temp(c.width, c.height, c.stride, c.max_height, CANARY);
        host.record_calls(true);
        const EmulatedHost::Outcome outcome = host.process(0, edit, temp);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_FALSE(outcome.result_in_temp);
        // The walk takes in the whole storage, since here even the picture area was filled with
        // the canary and must keep it.
        for (const HostFrame* frame : {&edit, &temp})
            for (const YcPixel& p : frame->storage()) ASSERT_EQ(p.y, CANARY.y);
    }
}

// Every layout, at sizes around the trackbar limits and with settings a host
// should never send, leaves the padding of both images alone.
TEST_F(Driver, NeverWritesPastThePicture) {
    struct Size {
        int32_t width, height;
    };
    const Size sizes[] = {{1, 1}, {3, 2}, {21, 11}, {105, 105}, {720, 480}, {900, 600}};
    const int32_t starts[] = {0, 855, -40, INT_MAX, INT_MIN};
    const int32_t widths[] = {1, 856, -5, INT_MAX};
    // The source is there but has no frames, so every neighbour that a span asks for is missing.
    serve_clip(1, 1, 0);
    for (const Size& size : sizes) {
        for (int32_t layout = 0; layout < 6; ++layout) {
            // layout / 2 picks YC, RGB or vectorscope and layout % 2 picks rows or columns, so
            // layout 5 is the vectorscope in columns.
            host.set_check(CHECK_VECTORSCOPE, layout / 2 == 2 ? 1 : 0);
            host.set_check(CHECK_RGB, layout / 2 == 1 ? 1 : 0);
            host.set_check(CHECK_VERTICAL, layout % 2);
            for (size_t i = 0; i < 5; ++i) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " layout " << layout << " case " << i);
                host.set_track(TRACK_X, starts[i]);
                // Rotating the lists gives each trackbar a different extreme in the same case. In
                // case 3, X and the width are both INT_MAX, a sum that would overflow 32 bits,
                // while Y is 0.
                host.set_track(TRACK_Y, starts[(i + 2) % 5]);
                host.set_track(TRACK_WIDTH, widths[i % 4]);
                // Both values lie outside 0..5; the settings decoder brings 99 down to 5 and -3 up
                // to 0.
                host.set_track(TRACK_SPAN, i == 3 ? 99 : -3);
                host.set_track(TRACK_CHANNELS, starts[i]);
                host.set_track(TRACK_GUIDE1, starts[(i + 1) % 5]);
                host.set_track(TRACK_GUIDE2, widths[(i + 1) % 4]);
                host.set_check(CHECK_GUIDES, 1);
                host.set_check(CHECK_POSITION, i == 4 ? 1 : 0);
                HostFrame edit = patterned(size.width, size.height), temp = patterned(size.width, size.height);
                EXPECT_EQ(host.process(0, edit, temp).result, 1);
                EXPECT_TRUE(padding_intact(edit));
                EXPECT_TRUE(padding_intact(temp));
            }
        }
    }
}

TEST(LineSelection, FollowsTheTrackbarsAndStaysInsideTheFrame) {
    struct Case {
        const char* name;
        int32_t start, width, extent;
        int32_t first, count;
    };
    const Case cases[] = {
        {"default", 100, 1, 576, 100, 1},
        {"start past the edge", 855, 30, 720, 719, 1},
        {"band cut at the edge", 700, 30, 720, 700, 20},
        {"band reaching the edge", 690, 30, 720, 690, 30},
        {"negative start", -40, 3, 720, 0, 3},
        {"huge start", INT_MAX, INT_MAX, 720, 719, 1},
        {"lowest start", INT_MIN, 2, 720, 0, 2},
        {"zero width", 10, 0, 720, 10, 1},
        {"negative width", 10, -7, 720, 10, 1},
        {"huge width", 0, INT_MAX, 720, 0, 720},
        {"one line", 0, 5, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineSelection selection = select_lines(c.start, c.width, c.extent);
        EXPECT_EQ(selection.first_line, c.first);
        EXPECT_EQ(selection.line_count, c.count);
    }
}

TEST(ScopeSettingsDecoding, DerivesFlagsMasksAndSpan) {
    int32_t track[TRACK_COUNT] = {100, 100, 1, 0, 0, 100, 200};
    int32_t check[CHECK_COUNT] = {};
    struct Case {
        int32_t channels, mask;
    };
    // 0 means all three channels and 3 means the third alone, mask 4. The other expected masks
    // equal the low three bits of the value: 5 stays 5, -1 gives 7 and 8 gives 0, no channel at
    // all.
    for (const Case& c : {Case{0, 7}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{5, 5}, Case{-1, 7}, Case{8, 0}}) {
        track[TRACK_CHANNELS] = c.channels;
        EXPECT_EQ(decode_scope_settings(track, check, 720, 576).channel_mask, c.mask) << c.channels;
    }
    check[CHECK_ROUND8] = 1;
    check[CHECK_INVERT] = 1;
    check[CHECK_NO_JOIN] = 2;
    track[TRACK_SPAN] = 9;
    ScopeSettings settings = decode_scope_settings(track, check, 720, 576);
    // The mask clears the low four bits of a sample: 4095 becomes 4080.
    EXPECT_EQ(settings.sample_mask, 0xFFF0);
    EXPECT_TRUE(settings.invert);
    EXPECT_FALSE(settings.no_join);
    EXPECT_EQ(settings.span, 5);
    check[CHECK_ROUND8] = -1;
    track[TRACK_SPAN] = -2;
    settings = decode_scope_settings(track, check, 720, 576);
    // -1 counts as off, just like the 2 given to no_join above, so every bit of the sample is
    // kept.
    EXPECT_EQ(settings.sample_mask, 0xFFFF);
    EXPECT_EQ(settings.span, 0);
}

// A host may hand its spare buffer back as the frame itself or as a
// neighbour: the traces then read the monitor painted so far. The picture
// must be that of tracing straight onto that canvas, as the plain traces
// (taken when there is no scratch) do.
TEST(DriverInPlace, ACanvasThatIsATracedFrameIsTracedOnItself) {
    const Layout layouts[] = {{"yc rows", 0, 0, 0, 0}, {"yc columns", 0, 0, 1, 0}, {"vector rows", 1, 0, 0, 0},
                              {"vector columns", 1, 0, 1, 0}};
    for (const Layout& layout : layouts) {
        for (const int32_t no_join : {0, 1}) {
            for (const bool as_neighbour : {false, true}) {
                SCOPED_TRACE(::testing::Message() << layout.name << " no_join " << no_join << " as neighbour "
                                                  << as_neighbour);
                // Draws one picture on a host of its own. Without scratch, init is left out and
                // the filter falls back on the plain traces; shared decides whether the canvas is
                // itself the traced frame or neighbour.
                const auto picture = [&](bool scratch, bool shared) {
                    EmulatedHost host(GetFilterTable());
                    if (scratch) host.init();
                    select_layout(host, layout);
                    host.set_check(CHECK_NO_JOIN, no_join);
                    host.set_track(TRACK_X, 0);
                    host.set_track(TRACK_Y, 0);
                    host.set_track(TRACK_WIDTH, 40);
                    HostFrame edit = patterned(96, 64);
                    HostFrame temp = patterned(96, 64, 500);
                    // The copy is taken before process paints temp, so it keeps the canvas's first
                    // pixels and the two neighbour variants differ only in sharing memory.
                    const HostFrame spare = temp;
                    if (as_neighbour) {
                        // Frame 1 is the canvas itself, or an image with the same pixels.
                        host.set_track(TRACK_SPAN, 1);
                        // A span of 1 at frame 0 asks for frames -1 and 1; only frame 1 exists.
                        host.set_frame_source([&](int32_t n) { return n != 1 ? nullptr : shared ? &temp : &spare; });
                        host.process(0, edit, temp);
                        return temp;
                    }
                    // When shared, edit is passed as both buffers, so the picture has to be read
                    // back from edit.
                    host.process(0, edit, shared ? edit : temp);
                    return shared ? edit : temp;
                };
                // The plain traces on a shared canvas are the reference, because they read each
                // pixel as painted so far.
                const HostFrame plain = picture(false, true);
                EXPECT_TRUE(picture(true, true).same_picture(plain));
                // The unshared picture must differ; otherwise the check above would pass even if
                // sharing had no effect on this pattern.
                EXPECT_FALSE(picture(true, false).same_picture(plain)) << "sharing the canvas changes the picture";
            }
        }
    }
}

}  // namespace
