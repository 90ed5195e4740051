/*
 * Finds an embedded file by an exact match of its path; the returned reference points into the
 * caller's span.
 */
#include "render/base/web_asset.h"

#include <stdexcept>
#include <string>

namespace vistrace {

const WebAsset& web_asset(std::span<const WebAsset> assets, std::string_view path) {
    for (const WebAsset& asset : assets) {
        if (asset.path == path) return asset;
    }
    throw std::out_of_range("no embedded web file " + std::string(path));
}

}  // namespace vistrace
