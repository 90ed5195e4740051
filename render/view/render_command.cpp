#include "render/view/render_command.h"

#include <algorithm>

#include "render/cli/setting_options.h"

namespace vistrace {

namespace {

std::string joined(const std::string& path, const std::vector<std::string>& words) {
    std::string line = "vistrace-render " + shell_word(path);
    for (const std::string& word : words) line += " " + shell_word(word);
    return line;
}

}  // namespace

std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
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

nlohmann::json render_job(const std::string& path, int64_t frame, const ViewSettings& settings) {
    nlohmann::json values = nlohmann::json::object();
    for (size_t i = 0; i < TRACK_NAMES.size(); ++i) values[std::string(TRACK_NAMES[i].option)] = settings.values.tracks[i];
    for (size_t i = 0; i < CHECK_NAMES.size(); ++i) values[std::string(CHECK_NAMES[i].option)] = settings.values.checks[i];
    return {{"input", path},
            {"frames", {{"first", frame}, {"last", frame}}},
            {"output", "monitor-" + std::to_string(frame) + ".png"},
            {"every_line", settings.every_line},
            {"settings", std::move(values)}};
}

}  // namespace vistrace
