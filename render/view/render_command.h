#pragma once
// What reproduces the viewer's screen without it: the vistrace-render
// command line of the monitor on screen and of the graphs' figures, and the
// same run as a job description.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/conversion/yc_encoding.h"
#include "render/view/view_settings.h"

namespace vistrace {

// A word for a POSIX shell: as it is when nothing in it is special, else in single quotes.
std::string shell_word(const std::string& word);

// vistrace-render FILE --frames N OPTIONS -o monitor-N.png
std::string render_command(const std::string& path, int64_t frame, const std::vector<std::string>& options);
// vistrace-render FILE OPTIONS --stats figures.csv -o /dev/null
std::string stats_command(const std::string& path, const std::vector<std::string>& options);

// The same run as a job (vistrace-render --job FILE runs it).
nlohmann::ordered_json render_job(const std::string& path, int64_t frame, const ViewSettings& settings,
                                  LevelMapping levels);

}  // namespace vistrace
