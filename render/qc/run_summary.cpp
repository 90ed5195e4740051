/*
 * Sums up bands as they are added and formats the totals as text on request, so no frame is kept
 * except the first and the few worst. add() merges each band into the component totals, the light
 * figures and the sorted list of worst frames. table() only reads these, and ends with
 * light_table(), which is empty when no band carried light.
 */
#include "render/qc/run_summary.h"

#include <algorithm>
#include <cstdio>

namespace vistrace {

namespace {

// Takes a fraction, not a percentage: 0.0325 gives "3.250%".
std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f%%", 100.0 * share);
    return text;
}

// A row of the table: its label and one cell per component.
std::string table_row(const std::string& label, const std::array<std::string, 3>& cells) {
    // A row is 26 + 3 * 12 characters and the line end, 63 in all, while label and cells keep to
    // their widths. A longer one pushes the columns after it to the right, and snprintf cuts the
    // row at 127 characters.
    char text[128];
    std::snprintf(text, sizeof text, "%-26s%12s%12s%12s\n", label.c_str(), cells[0].c_str(), cells[1].c_str(),
                  cells[2].c_str());
    return text;
}

std::string window_text(const LevelWindow& window) {
    return std::to_string(window.low) + ".." + std::to_string(window.high);
}

}  // namespace

// A frame ranks by its worst component alone, not by the sum: shares of 0, 0.04 and 0.01 give
// 0.04. The array has three elements, so max_element has one to point to.
double RunSummary::Worst::highest() const { return *std::max_element(shares.begin(), shares.end()); }

void RunSummary::add(const BandStatistics& band) {
    if (!first_) {
        // The first band is copied whole: the table takes its heading from it, and the totals
        // start from real values. Starting from zeroed totals would hold every minimum at 0 or
        // below.
        first_ = band;
        totals_ = band.components;
    } else {
        for (size_t c = 0; c < 3; ++c) {
            ComponentFigures& total = totals_[c];
            const ComponentFigures& figures = band.components[c];
            total.minimum = std::min(total.minimum, figures.minimum);
            total.maximum = std::max(total.maximum, figures.maximum);
            total.sum += figures.sum;
            total.outside_legal += figures.outside_legal;
            total.outside_nominal += figures.outside_nominal;
        }
    }
    ++frames_;
    samples_ += band.samples;
    if (band.light) {
        const BandLight& light = *band.light;
        // The first frame with light is taken whatever its value, so that the frame number is set
        // even when the light is 0. After that only a larger value replaces it, which leaves the
        // earliest of equal frames.
        if (light_frames_ == 0 || light.max_nits > max_cll_) {
            max_cll_ = light.max_nits;
            max_cll_frame_ = band.frame;
        }
        // Kept apart from the largest pixel, since the brightest mean can belong to another frame.
        if (light_frames_ == 0 || light.mean_nits > max_fall_) {
            max_fall_ = light.mean_nits;
            max_fall_frame_ = band.frame;
        }
        ++light_frames_;
        // Only the samples of bands with light, as the shares in light_table() are parts of these
        // and not of samples_.
        light_samples_ += band.samples;
        above_ += light.above;
        // Stays empty until a band brings a count, so that the table can leave the figure out
        // instead of printing 0 for something not measured.
        if (light.outside_bt709) outside_bt709_ = outside_bt709_.value_or(0) + *light.outside_bt709;
        if (light.outside_p3) outside_p3_ = outside_p3_.value_or(0) + *light.outside_p3;
    }

    const Worst frame{band.frame,
                      {band.outside_legal_share(0), band.outside_legal_share(1), band.outside_legal_share(2)}};
    // A frame wholly within the legal levels is not listed, so the list may stay shorter than
    // WORST_FRAMES or empty.
    if (frame.highest() <= 0.0) return;
    // The list runs from high to low, hence the reversed comparison. upper_bound finds the place
    // after equal entries: with 5%, 3% and 2% listed, a new 3% goes between 3% and 2%, and the
    // earlier frame stays ahead.
    const auto place = std::upper_bound(worst_.begin(), worst_.end(), frame,
                                        [](const Worst& a, const Worst& b) { return a.highest() > b.highest(); });
    worst_.insert(place, frame);
    // The list is one too long for a moment; the last entry goes, which may be the frame just
    // inserted.
    if (worst_.size() > WORST_FRAMES) worst_.pop_back();
}

std::string RunSummary::light_table() const {
    if (light_frames_ == 0) return {};
    const auto share = [&](int64_t count) {
        return percent(static_cast<double>(count) / static_cast<double>(light_samples_));
    };
    char line[256];
    std::snprintf(line, sizeof line, "light over the band: largest %.1f nits (frame %d), largest frame mean %.1f nits "
                                     "(frame %d)\n",
                  max_cll_, max_cll_frame_, max_fall_, max_fall_frame_);
    std::string text = line;
    std::snprintf(line, sizeof line, "%g", above_nits_);
    text += "brighter than " + std::string(line) + " nits: " + share(above_);
    if (outside_bt709_) text += "; outside bt709: " + share(*outside_bt709_);
    if (outside_p3_) text += "; outside p3: " + share(*outside_p3_);
    text += "\n";
    if (!metadata_) return text + "the stream carries no content light level\n";
    text += "the stream's content light level: MaxCLL " + std::to_string(metadata_->max_cll) + " nits, MaxFALL " +
            std::to_string(metadata_->max_fall) + " nits\n";
    // The metadata is whole numbers of nits; light within a nit of it does not exceed it.
    if (max_cll_ >= metadata_->max_cll + 1.0) {
        // With a MaxCLL of 1000, 1000.9 nits gives no warning and 1001.0 does.
        std::snprintf(line, sizeof line, "warning: the band reaches %.1f nits (frame %d), above the stream's MaxCLL of "
                                         "%d nits\n",
                      max_cll_, max_cll_frame_, metadata_->max_cll);
        text += line;
    }
    if (max_fall_ >= metadata_->max_fall + 1.0) {
        std::snprintf(line, sizeof line, "warning: the band's mean reaches %.1f nits (frame %d), above the stream's "
                                         "MaxFALL of %d nits\n",
                      max_fall_, max_fall_frame_, metadata_->max_fall);
        text += line;
    }
    return text;
}

std::string RunSummary::table() const {
    if (!first_) return "QC summary: no frames\n";
    // Layout, orientation and line numbers in the heading are those of the first band added.
    const BandStatistics& first = *first_;
    const auto names = component_names(first.family);
    const ComponentWindows legal = legal_windows(levels_);
    const bool rgb = first.family == ScopeFamily::RgbWaveform;

    std::string text = "QC summary: " + std::to_string(frames_) + (frames_ == 1 ? " frame, " : " frames, ") +
                       std::string(family_name(first.family)) + " over " +
                       std::string(orientation_name(first.vertical)) + " " + std::to_string(first.first_line) + ".." +
                       std::to_string(first.first_line + first.line_count - 1) + "\n";
    text += std::string("legal (") + level_mapping_name(levels_) + " levels): " +
            (rgb ? "R, G, B " + window_text(legal.rgb)
                 : "Y " + window_text(legal.luma) + ", Cb and Cr " + window_text(legal.chroma)) +
            "\n";
    text += table_row("", {std::string(names[0]), std::string(names[1]), std::string(names[2])});
    std::array<std::string, 3> minimum, maximum, outside_legal, outside_nominal;
    for (size_t c = 0; c < 3; ++c) {
        minimum[c] = std::to_string(totals_[c].minimum);
        maximum[c] = std::to_string(totals_[c].maximum);
        // No samples give 0.000% rather than a division by zero.
        outside_legal[c] = percent(
            samples_ == 0 ? 0.0 : static_cast<double>(totals_[c].outside_legal) / static_cast<double>(samples_));
        outside_nominal[c] = std::to_string(totals_[c].outside_nominal);
    }
    text += table_row("minimum", minimum);
    text += table_row("maximum", maximum);
    text += table_row("outside legal", outside_legal);
    text += table_row("outside nominal (count)", outside_nominal);
    // The light figures follow on this path too, as they do not depend on any frame being outside
    // the legal levels.
    if (worst_.empty()) return text + "frames most outside legal: none\n" + light_table();
    text += "frames most outside legal:\n";
    for (const Worst& frame : worst_) {
        text += table_row("  frame " + std::to_string(frame.frame),
                          {percent(frame.shares[0]), percent(frame.shares[1]), percent(frame.shares[2])});
    }
    return text + light_table();
}

}  // namespace vistrace
