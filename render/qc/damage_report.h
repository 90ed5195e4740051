#pragma once
// What a run lost to damaged input: frames the decoder reported corrupt or
// concealed, and frames the material lists that never decoded, each named
// by number, time and timecode, for the warnings at the end of the run and
// the summary.

#include <cstdint>
#include <string>
#include <vector>

#include "render/pipeline/frame_tap.h"

namespace vistrace {

class DamageReport final : public FrameTap {
public:
    Status see(const FrameFacts& facts, const HostFrame& picture) override;

    bool any() const { return damaged_ != 0 || missing_ != 0; }
    // One warning a line (each without "warning:"), at most LISTED of them, then a count of the rest.
    std::vector<std::string> warnings(const std::string& input) const;
    // The summary's line, or empty when nothing was lost.
    std::string summary_line() const;

    static constexpr size_t LISTED = 20;

private:
    struct Loss {
        FrameFacts facts;  // the damaged frame, or the frame after the missing ones
    };
    std::vector<Loss> losses_;  // the first LISTED
    int64_t damaged_ = 0;
    int64_t missing_ = 0;
    size_t events_ = 0;
};

}  // namespace vistrace
