/*
 * Turns each row of the settings tables into a command-line option bound to a field of the
 * caller's SettingValues. The defaults go in first; CLI11 then writes parsed values into the same
 * object, so `values` must outlive the parse. Help text, range and check come from the same row.
 */
#include "render/cli/setting_options.h"

#include <string>

#include "render/base/shift_jis.h"

namespace vistrace {

namespace {

constexpr const char* GROUP = "Plug-in settings (from the filter table)";

// The help text: the label as the host shows it, its reading, what it does.
template <typename Setting>
std::string label_text(const Setting& setting) {
    const std::string shown = shift_jis_to_utf8(setting.label);
    std::string text = "\"" + shown + "\"";
    if (shown != setting.reading) text += " (" + std::string(setting.reading) + ")";
    return text + ": " + std::string(setting.meaning);
}

}  // namespace

void add_setting_options(CLI::App& app, SettingValues& values) {
    values = SettingValues::defaults();
    for (const TrackSetting& setting : TRACK_SETTINGS) {
        const SettingRange range = renderer_range(setting);
        const std::string range_text = std::to_string(range.minimum) + ".." + std::to_string(range.maximum);
        const bool in_pixels = setting.measure != FrameMeasure::None;
        // The check runs during the parse, after this loop pass has ended, so it holds copies of
        // the range and its text. An empty string means the value is accepted.
        CLI::Validator in_range(
            [range, range_text](const std::string& text) {
                int64_t value = 0;
                // Reading into 64 bits lets a number just too big for 32 be compared and refused.
                if (!CLI::detail::lexical_cast(text, value) || value < range.minimum || value > range.maximum) {
                    return text + " is outside the range " + range_text;
                }
                return std::string();
            },
            in_pixels ? "PIXELS" : range_text);
        std::string help = label_text(setting);
        // A pixel setting may be checked against other limits than the trackbar's, so the help
        // names both.
        if (in_pixels) {
            help += " (in the frame's pixels; the host's trackbar offers " + std::to_string(setting.minimum) + ".." +
                    std::to_string(setting.maximum) + ")";
        }
        // capture_default_str reads the bound value right here, which is why the defaults are
        // filled in before the loop.
        app.add_option("--" + std::string(setting.option), values.tracks[setting.index], help)
            ->check(in_range)
            ->capture_default_str()
            ->group(GROUP);
    }
    for (const CheckSetting& setting : CHECK_SETTINGS) {
        // "--vectorscope" ticks the box; "--vectorscope=0" clears it again.
        app.add_flag("--" + std::string(setting.option), values.checks[setting.index], label_text(setting))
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

}  // namespace vistrace
