/*
 * Drives a filter table through an emulated host and writes one text line per processed frame.
 * run_scenarios checks the table first, then for each scenario sets the sliders and checks, builds
 * five synthetic frames and has the host process each of them. Each line holds the result code,
 * which buffer the result ended up in and a hash of the picture. Frames come from integer
 * arithmetic and the scenario list is fixed, so two runs differ only where the filter behaves
 * differently.
 */
#include "tests/dll/scenarios.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "emuhost/emulated_host.h"
#include "emuhost/rgb_conversion.h"

using namespace vistrace;

namespace {

// One changed control: track chooses between the host's set_track and set_check, and index counts
// within that group alone.
struct Setting {
    bool track;
    int32_t index;
    int32_t value;
};

// The settings are changes on top of the defaults, applied in list order, so an empty list runs
// the defaults. The name goes into every output line of the scenario.
struct Scenario {
    const char* name;
    int32_t width;
    int32_t height;
    std::vector<Setting> settings;
};

Setting track(int32_t index, int32_t value) { return Setting{true, index, value}; }
// A check is switched on with 1 unless a value is given; one scenario passes 2 to cover a nonzero
// value other than 1.
Setting check(int32_t index, int32_t value = 1) { return Setting{false, index, value}; }

// Colour bars over a luma ramp, shifted by frame number; integer only so
// both builds make the same frames.
HostFrame make_frame(int32_t width, int32_t height, int32_t number) {
    static const uint8_t BARS[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {16, 16, 16}};
    HostFrame frame = HostFrame::with_margin(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (y < height / 2) {
                // At width 720 a bar is 90 pixels wide, so in frame 0 the second bar starts at x =
                // 90 and in frame 1 at x = 83. The remainder wraps the shifted right edge back to
                // the first bar: x = 719 in frame 4 gives 747 * 8 / 720 = 8, hence bar 0.
                const uint8_t* bar = BARS[((x + number * 7) * 8 / width) % 8];
                frame.at(x, y) = rgb_to_yc(bar[0], bar[1], bar[2]);
            } else {
                // Levels run from -100 to 4199, so the ramp goes past both 0 and 4095 and the
                // filter also meets out-of-range luma.
                const int32_t level = (x * 4200 / width + y * 3 + number * 11) % 4300 - 100;
                frame.at(x, y) = YcPixel{static_cast<int16_t>(level), static_cast<int16_t>((x * 7 + y) % 4200 - 2100),
                                         static_cast<int16_t>((y * 9 - x) % 4200)};
            }
        }
    }
    return frame;
}

// Names and order both reach the output, so outputs can be compared only between programs built
// with the same list.
std::vector<Scenario> scenarios() {
    const Setting vector = check(CHECK_VECTORSCOPE);
    const Setting rgb = check(CHECK_RGB);
    const Setting vertical = check(CHECK_VERTICAL);
    // Besides the common sizes, the list holds very small frames, odd sizes and slider values far
    // outside the usual range, up to INT32_MIN and INT32_MAX, to exercise the edges of the
    // layouts.
    std::vector<Scenario> list = {
        {"yc rows", 720, 480, {}},
        {"yc columns", 720, 480, {vertical}},
        {"rgb rows", 720, 480, {rgb}},
        {"rgb columns", 720, 480, {rgb, vertical}},
        {"vector rows", 720, 480, {vector}},
        {"vector columns", 720, 576, {vector, vertical}},
        {"yc band inverted", 720, 480, {track(TRACK_Y, 200), track(TRACK_WIDTH, 40), check(CHECK_INVERT)}},
        {"yc ccir guides round8", 720, 480, {check(CHECK_CCIR601), check(CHECK_GUIDES), check(CHECK_ROUND8)}},
        {"yc no join one channel", 720, 480, {check(CHECK_NO_JOIN), track(TRACK_CHANNELS, 2)}},
        {"rgb columns span 2", 640, 360, {rgb, vertical, track(TRACK_SPAN, 2), track(TRACK_WIDTH, 8)}},
        {"vector span 2 ccir", 640, 480, {vector, track(TRACK_SPAN, 2), check(CHECK_CCIR601), check(CHECK_INVERT)}},
        {"vector no join", 512, 512, {vector, check(CHECK_NO_JOIN), track(TRACK_WIDTH, 50)}},
        {"position rows", 720, 480, {check(CHECK_POSITION), track(TRACK_WIDTH, 20)}},
        {"position columns", 720, 480, {check(CHECK_POSITION), vertical, track(TRACK_X, 700), track(TRACK_WIDTH, 30)}},
        {"rgb large frame", 1000, 600, {rgb, track(TRACK_Y, 590), track(TRACK_WIDTH, 5)}},
        {"small odd frame", 37, 23, {vertical, track(TRACK_X, 855), check(CHECK_GUIDES)}},
        {"rgb rows ccir guides inverted", 720, 480,
         {rgb, check(CHECK_CCIR601), check(CHECK_GUIDES), check(CHECK_INVERT), track(TRACK_GUIDE1, 4095),
          track(TRACK_CHANNELS, 5), track(TRACK_Y, 300), track(TRACK_WIDTH, 3)}},
        {"rgb columns ccir guides no join", 640, 360,
         {rgb, vertical, check(CHECK_CCIR601), check(CHECK_GUIDES), check(CHECK_NO_JOIN), track(TRACK_X, 300),
          track(TRACK_GUIDE1, 16), track(TRACK_GUIDE2, 235)}},
        {"yc columns ccir no join span 1", 640, 360,
         {vertical, check(CHECK_CCIR601), check(CHECK_NO_JOIN), check(CHECK_ROUND8), check(CHECK_INVERT),
          track(TRACK_SPAN, 1), track(TRACK_X, 400), track(TRACK_WIDTH, 3)}},
        {"yc rows guides off range", 720, 481, {check(CHECK_GUIDES), track(TRACK_GUIDE1, -50), track(TRACK_GUIDE2, 99999)}},
        {"waveform axis 15", 15, 40, {vertical, check(CHECK_GUIDES), check(CHECK_CCIR601), track(TRACK_X, 3)}},
        {"waveform axis 9", 12, 9, {check(CHECK_GUIDES), track(TRACK_Y, 4), track(TRACK_WIDTH, 3)}},
        {"rgb waveform axis 6", 6, 14, {rgb, vertical, check(CHECK_GUIDES), track(TRACK_GUIDE1, -9), track(TRACK_X, 2)}},
        {"out of range settings", 97, 61, {vector, track(TRACK_X, -40), track(TRACK_Y, 99999), track(TRACK_GUIDE1, -9)}},
        {"vector guides past the edge", 105, 105,
         {vector, track(TRACK_GUIDE1, 4095), track(TRACK_GUIDE2, 4095), track(TRACK_WIDTH, 20)}},
        {"vector square past the edges", 1022, 1022,
         {vector, vertical, track(TRACK_X, 500), track(TRACK_WIDTH, 3), track(TRACK_GUIDE1, INT32_MIN),
          track(TRACK_GUIDE2, INT32_MAX)}},
        {"vector waveform-only settings", 720, 480,
         {vector, rgb, check(CHECK_ROUND8), check(CHECK_GUIDES), track(TRACK_CHANNELS, 5),
          check(CHECK_NO_JOIN, 2)}},
        {"vector narrow span 5 ccir", 479, 300, {vector, vertical, track(TRACK_SPAN, 5), check(CHECK_CCIR601)}},
    };
    return list;
}

bool check_table(const FilterTable& table) {
    static const int32_t defaults[TRACK_COUNT] = {100, 100, 1, 0, 0, 100, 200};
    // The counts are compared before the loops below read the default arrays. Both loops run only
    // while good holds, so a table with other counts is never indexed by these constants.
    bool good = table.flags == 0x00081000 && table.track_count == TRACK_COUNT && table.check_count == CHECK_COUNT &&
                std::strcmp(table.name, "vadi") == 0 && std::strcmp(table.track_labels[2], "\x95\x9d") == 0 &&
                table.process != nullptr && table.init != nullptr && table.exit != nullptr;
    for (int32_t i = 0; good && i < TRACK_COUNT; ++i) good = table.track_defaults[i] == defaults[i];
    for (int32_t i = 0; good && i < CHECK_COUNT; ++i) good = table.check_defaults[i] == 0;
    return good;
}

// FNV-1a over the picture bytes, row by row: a line per frame keeps the
// comparison small and a difference names its scenario and frame.
uint64_t picture_hash(const HostFrame& frame) {
    uint64_t hash = 14695981039346656037ull;
    for (int32_t y = 0; y < frame.height(); ++y) {
        // Each row is addressed afresh and read for width() pixels only, so bytes in the margin
        // beyond the picture cannot change the hash.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&frame.at(0, y));
        for (size_t i = 0; i < sizeof(YcPixel) * static_cast<size_t>(frame.width()); ++i) {
            // FNV-1a mixes the byte in before multiplying; swapping the two steps would give a
            // different hash. Overflow of the unsigned product wraps, as the algorithm intends.
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    }
    return hash;
}

void write_frame(std::FILE* output, const char* scenario, int32_t number, const HostFrame& frame, int32_t result,
                 bool exchanged) {
    // The cast makes the hash match %llx whatever type uint64_t is, and the padding to 16 digits
    // keeps leading zeros.
    std::fprintf(output, "%s, frame %d: result %d, %s, picture %016llx\n", scenario, number, result,
                 exchanged ? "exchanged" : "in place", static_cast<unsigned long long>(picture_hash(frame)));
}

}  // namespace

// One host, with a single init and exit, serves all scenarios, so anything the filter keeps
// between calls carries over from one scenario to the next. A table that fails the check returns 1
// before a host exists, with nothing written to output.
int run_scenarios(FilterTable* table, std::FILE* output) {
    if (!check_table(*table)) {
        std::fprintf(stderr, "the filter table does not read back as expected\n");
        return 1;
    }
    EmulatedHost host(table);
    host.init();
    for (const Scenario& scenario : scenarios()) {
        // Every control is put back first; otherwise the changes of one scenario would leak into
        // the next. Checks go to 0, the default that check_table has confirmed.
        for (int32_t i = 0; i < TRACK_COUNT; ++i) host.set_track(i, table->track_defaults[i]);
        for (int32_t i = 0; i < CHECK_COUNT; ++i) host.set_check(i, 0);
        for (const Setting& setting : scenario.settings) {
            if (setting.track) {
                host.set_track(setting.index, setting.value);
            } else {
                host.set_check(setting.index, setting.value);
            }
        }
        // Five frames of material; the window reaches past both ends.
        std::vector<HostFrame> material;
        for (int32_t n = 0; n < 5; ++n) material.push_back(make_frame(scenario.width, scenario.height, n));
        // The source hands out pointers into material, so the vector is filled before this point
        // and must not grow or go away while frames are processed. Frame -1 or 5 yields null.
        host.set_frame_source([&material](int32_t n) -> const HostFrame* {
            return n >= 0 && n < static_cast<int32_t>(material.size()) ? &material[static_cast<size_t>(n)] : nullptr;
        });
        for (int32_t n = 0; n < 5; ++n) {
            // The filter works on a copy, because material still has to supply the unaltered frame
            // when the source is asked for it while other frames are processed.
            HostFrame edit = material[static_cast<size_t>(n)];
            HostFrame temp = HostFrame::with_margin(scenario.width, scenario.height);
            const EmulatedHost::Outcome outcome = host.process(n, edit, temp);
            // The outcome tells which of the two buffers holds the finished picture; hashing the
            // other one would miss the result.
            write_frame(output, scenario.name, n, outcome.result_in_temp ? temp : edit, outcome.result,
                        outcome.result_in_temp);
        }
    }
    host.exit();
    return 0;
}
