#pragma once
// A web file (HTML, CSS, JavaScript, a vendored library) built into the
// binary by cmake/embed_web.cmake, so nothing is read or fetched at run time.

#include <span>
#include <string_view>

namespace vistrace {

struct WebAsset {
    std::string_view path;  // as a page asks for it: "/index.html", "/vendor/uplot/uPlot.iife.min.js"
    std::string_view type;  // Content-Type
    std::string_view body;
};

// The file of `assets` at `path`; throws std::out_of_range for a file the build did not embed.
const WebAsset& web_asset(std::span<const WebAsset> assets, std::string_view path);

}  // namespace vistrace
