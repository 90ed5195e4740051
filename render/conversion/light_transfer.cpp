/*
 * Converts grey levels between signal and light for the PQ and HLG curves, each as a pair of
 * inverse functions. grey_signal starts from display light, so for HLG it undoes the system gamma
 * before hlg_signal, which expects scene light.
 */
#include "render/conversion/light_transfer.h"

#include <algorithm>
#include <cmath>

namespace vistrace {

namespace {

// ST 2084's constants.
constexpr double PQ_M1 = 2610.0 / 16384.0;
constexpr double PQ_M2 = 2523.0 / 4096.0 * 128.0;
constexpr double PQ_C1 = 3424.0 / 4096.0;
constexpr double PQ_C2 = 2413.0 / 4096.0 * 32.0;
constexpr double PQ_C3 = 2392.0 / 4096.0 * 32.0;

// STD-B67's constants.
constexpr double HLG_A = 0.17883277;
constexpr double HLG_B = 1.0 - 4.0 * HLG_A;
const double HLG_C = 0.5 - HLG_A * std::log(4.0 * HLG_A);

}  // namespace

double pq_nits(double signal) {
    // The curve ends at 10,000 nits; codes above nominal white carry no more light.
    const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / PQ_M2);
    // Signal 0 makes e - PQ_C1 negative, and a fractional power of that would be NaN, hence the
    // floor at 0. At signal 1 numerator and denominator are both 0.1640625, which gives exactly
    // the peak.
    return PQ_PEAK_NITS * std::pow(std::max(e - PQ_C1, 0.0) / (PQ_C2 - PQ_C3 * e), 1.0 / PQ_M1);
}

double pq_signal(double nits) {
    const double y = std::pow(std::max(nits, 0.0) / PQ_PEAK_NITS, PQ_M1);
    return std::pow((PQ_C1 + PQ_C2 * y) / (1.0 + PQ_C3 * y), PQ_M2);
}

double hlg_scene_light(double signal) {
    if (signal <= 0.0) return 0.0;
    if (signal <= 0.5) return signal * signal / 3.0;
    return (std::exp((signal - HLG_C) / HLG_A) + HLG_B) / 12.0;
}

double hlg_signal(double scene_light) {
    if (scene_light <= 0.0) return 0.0;
    if (scene_light <= 1.0 / 12.0) return std::sqrt(3.0 * scene_light);
    return HLG_A * std::log(12.0 * scene_light - HLG_B) + HLG_C;
}

double grey_signal(ColourTransfer transfer, double nits) {
    switch (transfer) {
        case ColourTransfer::Pq: return pq_signal(nits);
        case ColourTransfer::Hlg:
            // For example, 203 nits is 0.203 of the peak, about 0.265 as scene light, and so a
            // signal of about 0.75.
            return hlg_signal(std::pow(nits / HLG_NOMINAL_PEAK_NITS, 1.0 / HLG_SYSTEM_GAMMA));
        case ColourTransfer::Bt709: break;
    }
    return 0.0;
}

double transfer_peak_nits(ColourTransfer transfer) {
    return transfer == ColourTransfer::Pq ? PQ_PEAK_NITS : HLG_NOMINAL_PEAK_NITS;
}

}  // namespace vistrace
