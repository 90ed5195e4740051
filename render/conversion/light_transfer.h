#pragma once
// Light and signal of the HDR transfer functions, for grey (R = G = B):
// SMPTE ST 2084 (PQ, absolute: a signal is a number of nits) and ARIB
// STD-B67 (HLG, relative: read at its nominal display of 1,000 nits with the
// system gamma of 1.2, as BT.2100 defines it). Signals run 0..1 over the
// nominal range (code 64..940 at 10-bit narrow range).

#include "render/conversion/yc_encoding.h"

namespace vistrace {

// HDR reference white (BT.2408), and where an SDR picture's white is put
// when HDR is converted into the host's SDR.
inline constexpr double HDR_REFERENCE_WHITE_NITS = 203.0;
inline constexpr double PQ_PEAK_NITS = 10000.0;
inline constexpr double HLG_NOMINAL_PEAK_NITS = 1000.0;
inline constexpr double HLG_SYSTEM_GAMMA = 1.2;

// PQ: nits of a signal (clamped into 0..1), and the signal of a number of nits.
double pq_nits(double signal);
double pq_signal(double nits);
// HLG: scene light (0..1) of a signal and back.
double hlg_scene_light(double signal);
double hlg_signal(double scene_light);

// The signal of grey at `nits` on the transfer's display, or 0 for SDR's.
double grey_signal(ColourTransfer transfer, double nits);
// The brightest light the transfer carries: 10,000 nits for PQ, the nominal display's 1,000 for HLG.
double transfer_peak_nits(ColourTransfer transfer);

}  // namespace vistrace
