#pragma once
// The page's files (HTML, CSS, JavaScript and the vendored chart library),
// built into the binary from render/view/web/ so nothing is read or fetched at
// run time.

#include <span>
#include <string_view>

namespace vistrace {

struct WebAsset {
    std::string_view path;  // as requested: "/index.html", "/vendor/uplot/uPlot.iife.min.js"
    std::string_view type;  // Content-Type
    std::string_view body;
};

std::span<const WebAsset> web_assets();

}  // namespace vistrace
