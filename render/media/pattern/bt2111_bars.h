#pragma once
// BT.2111 colour bars for PQ and HLG as 10-bit narrow-range BT.2020 Y'CbCr
// codes, 4:4:4. From the top:
//   7/12 of the height: 75% bars (white, yellow, cyan, green, magenta, red,
//        blue) over the middle three quarters, 40% grey at the sides;
//   1/12: 100% bars, 75% white at the sides;
//   1/12: a luma ramp from -7% to 109% over the middle, black at the sides;
//   3/12: black, with from the left steps of -2%, +2% and +4% (PLUGE) and
//        0%, 40%, 75% and 100% grey.
// Signal percentages are of the nominal range: 0% is code 64, 100% code 940,
// 75% code 721 (HLG's reference white), 40% code 414. The same codes serve PQ
// and HLG; the transfer they are tagged with says what light they carry.

#include <cstdint>

#include "render/conversion/picture_format.h"

namespace vistrace {

inline constexpr int32_t BT2111_BIT_DEPTH = 10;

// The code of `percent` of the nominal luma range (64 + 8.76 percent, rounded).
uint16_t bt2111_luma_code(double percent);

// Fills three planes of `width` x `height` 16-bit codes, rows `stride` bytes apart.
void draw_bt2111_bars(int32_t width, int32_t height, const WritablePlanes& planes);

// The format of those planes, tagged BT.2020, narrow range, with `transfer`.
PictureFormat bt2111_format(int32_t width, int32_t height, ColourTransfer transfer);

}  // namespace vistrace
