/*
 * Writes down the run that reproduces what the viewer shows, as shell command lines and as a JSON
 * job. Both command builders gather plain words and leave the quoting to one shared step, so
 * callers pass their options unquoted. The job carries the same frame number and output name as
 * the command, but takes its settings as values and not as words.
 */
#include "render/view/render_command.h"

#include <algorithm>

#include "render/session/render_job.h"

namespace vistrace {

namespace {

std::string joined(const std::string& path, const std::vector<std::string>& words) {
    std::string line = "vistrace-render " + shell_word(path);
    for (const std::string& word : words) line += " " + shell_word(word);
    return line;
}

}  // namespace

std::string shell_word(const std::string& word) {
    // The test for an empty word is needed because all_of holds for no characters at all; an empty
    // word must come out as '' or the shell would drop it.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    // Single quotes cannot hold a single quote, so each one closes the quotes, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string render_command(const std::string& path, int64_t frame, const std::vector<std::string>& options) {
    std::vector<std::string> words{"--frames", std::to_string(frame)};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), {"-o", "monitor-" + std::to_string(frame) + ".png"});
    return joined(path, words);
}

std::string stats_command(const std::string& path, const std::vector<std::string>& options) {
    std::vector<std::string> words = options;
    words.insert(words.end(), {"--stats", "figures.csv", "-o", "/dev/null"});
    return joined(path, words);
}

nlohmann::ordered_json render_job(const std::string& path, int64_t frame, const ViewSettings& settings,
                                  LevelMapping levels) {
    RenderJob job;
    job.input = path;
    job.frames = FrameSelection{static_cast<int32_t>(frame), std::nullopt, true, std::to_string(frame)};
    job.settings = settings.values;
    job.every_line = settings.every_line;
    job.light_scale = settings.look.light_scale;
    job.guide_levels_given = settings.look.guide_levels_given;
    job.guide_display_given = settings.look.guide_display_given;
    job.levels = levels;
    job.output = "monitor-" + std::to_string(frame) + ".png";
    return job.to_json();
}

}  // namespace vistrace
