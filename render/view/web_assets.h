#pragma once
// The viewer's page (HTML, CSS, JavaScript), built into the binary from
// render/view/web/; the chart library and the graphs' set-up it shares with
// the report come from chart_assets().

#include <span>

#include "render/base/web_asset.h"

namespace vistrace {

std::span<const WebAsset> web_assets();

}  // namespace vistrace
