#include "render/cli/setting_options.h"

#include <string>

#include "render/base/frame_limits.h"
#include "render/cli/shift_jis.h"

namespace vistrace {

const std::array<SettingName, TRACK_COUNT> TRACK_NAMES = {{
    {"x", "X", "first selected column, in the column layouts"},
    {"y", "Y", "first selected row, in the row layouts"},
    {"width", "width", "number of selected rows or columns"},
    {"span", "before and after", "number of frames traced before and after the current one"},
    {"channels", "display", "waveform channels traced: 0 all three, 1 Y (or R), 2 Cb (or G), 3 Cr (or B)"},
    {"guide1", "guide 1", "first guide level"},
    {"guide2", "guide 2", "second guide level"},
}};

const std::array<SettingName, CHECK_COUNT> CHECK_NAMES = {{
    {"vectorscope", "colour vector display", "draw the vectorscope instead of the waveform"},
    {"rgb", "RGB display", "the waveform shows R, G, B instead of Y, Cb, Cr"},
    {"vertical", "vertical display", "measure columns from --x instead of rows from --y"},
    {"position", "position display", "highlight the selected lines on the picture instead of drawing the monitor"},
    {"round8", "round YCbCr to 8-bit precision", "the YC waveform drops the low four bits of each component"},
    {"ccir601", "auxiliary lines for CCIR 601", "scale lines and target marks laid out for CCIR 601 levels"},
    {"no-join", "do not join the points with lines", "plot each sample as a point, without lines between neighbours"},
    {"invert", "black and white inverted", "white canvas with black traces"},
    {"guides", "guide line display", "the waveform shows the two guide levels as lines"},
}};

namespace {

constexpr const char* GROUP = "Plug-in settings (from the filter table)";

// The help text: the label as the host shows it, its reading, what it does.
std::string label_text(const char* label, const SettingName& name) {
    const std::string shown = shift_jis_to_utf8(label);
    std::string text = "\"" + shown + "\"";
    if (shown != name.reading) text += " (" + std::string(name.reading) + ")";
    return text + ": " + std::string(name.meaning);
}

}  // namespace

void add_setting_options(CLI::App& app, const FilterTable& table, SettingValues& values) {
    for (int32_t i = 0; i < TRACK_COUNT && i < table.track_count; ++i) {
        const SettingName& setting = TRACK_NAMES[static_cast<size_t>(i)];
        const std::string host_range =
            std::to_string(table.track_minimums[i]) + ".." + std::to_string(table.track_maximums[i]);
        // Positions and the band are in the frame's own pixels; the frame is checked once it is known.
        const bool in_pixels = i == TRACK_X || i == TRACK_Y || i == TRACK_WIDTH;
        const int32_t minimum = in_pixels ? (i == TRACK_WIDTH ? 1 : 0) : table.track_minimums[i];
        const int32_t maximum = in_pixels ? (i == TRACK_WIDTH ? MAX_FRAME_WIDTH : MAX_FRAME_WIDTH - 1)
                                          : table.track_maximums[i];
        const std::string range = std::to_string(minimum) + ".." + std::to_string(maximum);
        values.tracks[static_cast<size_t>(i)] = table.track_defaults[i];
        const std::string name = "--" + std::string(setting.option);
        CLI::Validator in_range(
            [minimum, maximum, range](const std::string& text) {
                int64_t value = 0;
                if (!CLI::detail::lexical_cast(text, value) || value < minimum || value > maximum) {
                    return text + " is outside the range " + range;
                }
                return std::string();
            },
            in_pixels ? "PIXELS" : range);
        std::string help = label_text(table.track_labels[i], setting);
        if (in_pixels) help += " (in the frame's pixels; the host's trackbar offers " + host_range + ")";
        app.add_option(name, values.tracks[static_cast<size_t>(i)], help)
            ->check(in_range)
            ->capture_default_str()
            ->group(GROUP);
    }
    for (int32_t i = 0; i < CHECK_COUNT && i < table.check_count; ++i) {
        values.checks[static_cast<size_t>(i)] = table.check_defaults[i] == 1;
        const std::string name = "--" + std::string(CHECK_NAMES[static_cast<size_t>(i)].option);
        // "--vectorscope" ticks the box; "--vectorscope=0" clears it again.
        app.add_flag(name, values.checks[static_cast<size_t>(i)],
                     label_text(table.check_labels[i], CHECK_NAMES[static_cast<size_t>(i)]))
            ->check(CLI::Validator(
                [](const std::string& text) {
                    // A bare flag arrives as "true".
                    return text == "0" || text == "1" || text == "true" ? std::string()
                                                                        : text + " is not a checkbox value (0 or 1)";
                },
                ""))
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->group(GROUP);
    }
}

void apply_settings(const SettingValues& values, EmulatedHost& host) {
    for (int32_t i = 0; i < TRACK_COUNT; ++i) host.set_track(i, values.tracks[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < CHECK_COUNT; ++i) host.set_check(i, values.checks[static_cast<size_t>(i)] ? 1 : 0);
}

}  // namespace vistrace
