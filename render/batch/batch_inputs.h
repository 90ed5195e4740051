#pragma once
// The videos a batch QCs, from what its command line names: files, folders
// (searched to any depth for video files) and lists (a .txt file naming one
// path a line, relative to the list's folder; blank lines and lines starting
// with # are skipped). Each file once, by its absolute path, in the order
// named (a folder's files sorted by path).

#include <string>
#include <vector>

#include "render/base/result.h"

namespace vistrace {

// True for the extensions of video files a folder is searched for.
bool looks_like_video(const std::string& path);

// The files, or the first name that is neither a file, a folder nor a readable list.
Result<std::vector<std::string>> batch_inputs(const std::vector<std::string>& names);

}  // namespace vistrace
