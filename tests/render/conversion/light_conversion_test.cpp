// Light and gamut through the conversion into the host: what the standard
// values of PQ and HLG are, and that handing a picture over in BT.601
// converts its primaries and transfer as well as its matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "render/conversion/colour_choice.h"
#include "render/conversion/host_conversion.h"
#include "render/conversion/light_transfer.h"
#include "render/media/pattern/test_patterns.h"
#include "scope/vector_targets.h"
#include "tests/render/monitor.h"

using namespace vistrace;

namespace {

// The 10-bit narrow-range code of a signal.
double code_of(double signal) { return 64.0 + 876.0 * signal; }

TEST(LightTransfer, StandardPqAndHlgCodes) {
    const struct {
        double nits;
        double low, high;  // the code, at 10-bit narrow range
    } pq[] = {{0.0, 64, 64}, {100.0, 508.5, 509.5}, {203.0, 572, 573}, {1000.0, 722.5, 723.5}, {10000.0, 940, 940}};
    for (const auto& level : pq) {
        SCOPED_TRACE(level.nits);
        const double code = code_of(pq_signal(level.nits));
        EXPECT_GE(code, level.low - 0.01);
        EXPECT_LE(code, level.high + 0.01);
        EXPECT_NEAR(pq_nits(pq_signal(level.nits)), level.nits, 1e-6 * level.nits + 1e-9);
    }
    // HLG's reference white is 75% (code 721) on its nominal display.
    EXPECT_EQ(std::lround(code_of(grey_signal(ColourTransfer::Hlg, HDR_REFERENCE_WHITE_NITS))), 721);
    EXPECT_NEAR(grey_signal(ColourTransfer::Hlg, HLG_NOMINAL_PEAK_NITS), 1.0, 1e-6);
    EXPECT_NEAR(hlg_scene_light(hlg_signal(0.5)), 0.5, 1e-12);
    EXPECT_NEAR(hlg_scene_light(hlg_signal(0.05)), 0.05, 1e-12);
}

// One row of 10-bit 4:4:4 codes as host levels, through the conversion the layouts get.
HostFrame convert_row(const std::vector<std::array<uint16_t, 3>>& codes, const PictureFormat& tags, HostColour host) {
    PictureFormat format = tags;
    format.width = static_cast<int32_t>(codes.size());
    format.height = 1;
    format.bit_depth = 10;
    std::vector<uint16_t> planes[3];
    for (const auto& pixel : codes) {
        for (size_t p = 0; p < 3; ++p) planes[p].push_back(pixel[p]);
    }
    Planes source;
    for (size_t p = 0; p < 3; ++p) {
        source[p] = Plane{reinterpret_cast<const uint8_t*>(planes[p].data()),
                          static_cast<ptrdiff_t>(planes[p].size() * 2)};
    }
    Result<HostConversion> conversion = HostConversion::create(format, LevelMapping::Nominal, host);
    EXPECT_TRUE(conversion.ok()) << conversion.error();
    HostFrame frame;
    conversion.value().convert(source, frame);
    return frame;
}

PictureFormat tagged(ColourMatrix matrix, ColourTransfer transfer, ColourPrimaries primaries) {
    PictureFormat format;
    format.matrix = matrix;
    format.transfer = transfer;
    format.primaries = primaries;
    return format;
}

// BT.709 75% bars carried in BT.2020 (linear light through BT.1886's gamma), as 10-bit codes.
std::vector<std::array<uint16_t, 3>> bt709_bars_in_bt2020() {
    // BT.709 linear RGB to BT.2020 linear RGB (BT.2087).
    constexpr double TO_2020[3][3] = {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.0880, 0.8956}};
    const int bars[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    std::vector<std::array<uint16_t, 3>> codes;
    for (const auto& bar : bars) {
        double linear[3], signal[3];
        for (int c = 0; c < 3; ++c) linear[c] = bar[c] * std::pow(0.75, 2.4);
        for (int r = 0; r < 3; ++r) {
            signal[r] = std::pow(TO_2020[r][0] * linear[0] + TO_2020[r][1] * linear[1] + TO_2020[r][2] * linear[2],
                                 1.0 / 2.4);
        }
        const double y = 0.2627 * signal[0] + 0.678 * signal[1] + 0.0593 * signal[2];
        codes.push_back({static_cast<uint16_t>(std::lround(64 + 876 * y)),
                         static_cast<uint16_t>(std::lround(512 + 896 * (signal[2] - y) / 1.8814)),
                         static_cast<uint16_t>(std::lround(512 + 896 * (signal[0] - y) / 1.4746))});
    }
    return codes;
}

// The bars of `codes` side by side in a 720 x 576 picture, through the conversion.
HostFrame bars_picture(const std::vector<std::array<uint16_t, 3>>& codes, const PictureFormat& tags) {
    std::vector<std::array<uint16_t, 3>> row;
    for (int32_t x = 0; x < 720; ++x) row.push_back(codes[static_cast<size_t>(x * 7 / 720)]);
    const HostFrame converted = convert_row(row, tags, HostColour::Bt601);
    HostFrame picture = HostFrame::with_margin(720, 576);
    for (int32_t y = 0; y < 576; ++y) {
        for (int32_t x = 0; x < 720; ++x) picture.at(x, y) = converted.at(x, 0);
    }
    return picture;
}

TEST(LightConversion, Bt709BarsInABt2020ContainerLandOnTheVectorscopesMarks) {
    const HostFrame scope = vectorscope_points(
        bars_picture(bt709_bars_in_bt2020(),
                     tagged(ColourMatrix::Bt2020, ColourTransfer::Bt709, ColourPrimaries::Bt2020)),
        100);
    for (const VectorTarget& target : TARGETS_DEFAULT) {
        SCOPED_TRACE(target.pen);
        // 10-bit codes of colours with a component at zero come back through a gamma of 2.4
        // a few host units off: within the arms of the mark (which reach 30 pixels).
        EXPECT_TRUE(point_near(scope, target_centre(target, 720, 576), 10));
    }
}

TEST(LightConversion, Bt709BarsInABt2020ContainerMissTheMarksWithTheMatrixAlone) {
    // The old conversion: the matrix converted, the primaries not. Red comes to about half way.
    const HostFrame frame = convert_row(bt709_bars_in_bt2020(),
                                        tagged(ColourMatrix::Bt2020, ColourTransfer::Bt709, ColourPrimaries::Bt709),
                                        HostColour::Bt601);
    const YcPixel red = frame.at(5, 0);
    EXPECT_LT(red.cr, bar_colour(1, 0, 0, 0.75).cr * 0.8);
}

TEST(LightConversion, HdrGreyConvertsWithItsReferenceWhiteOnTheHostsWhite) {
    const auto grey = [](double signal) {
        return std::array<uint16_t, 3>{static_cast<uint16_t>(std::lround(code_of(signal))), 512, 512};
    };
    const struct {
        ColourTransfer transfer;
        double nits;
    } cases[] = {{ColourTransfer::Pq, 203.0}, {ColourTransfer::Pq, 100.0}, {ColourTransfer::Pq, 1000.0},
                 {ColourTransfer::Hlg, 203.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << colour_transfer_name(c.transfer) << " " << c.nits);
        const HostFrame frame = convert_row({grey(grey_signal(c.transfer, c.nits))},
                                            tagged(ColourMatrix::Bt2020, c.transfer, ColourPrimaries::Bt2020),
                                            HostColour::Bt601);
        // White at 203 nits, BT.1886's gamma below and above; the code is whole (203 nits is PQ 572.6).
        const double code = std::round(code_of(grey_signal(c.transfer, c.nits)));
        const double nits = c.transfer == ColourTransfer::Pq ? pq_nits((code - 64) / 876) : c.nits;
        EXPECT_NEAR(frame.at(0, 0).y, 4096 * std::pow(nits / HDR_REFERENCE_WHITE_NITS, 1 / 2.4), 4);
        EXPECT_NEAR(frame.at(0, 0).cb, 0, 1);
        // Handed over coded, the waveform reads the code itself.
        const HostFrame coded = convert_row({grey(grey_signal(c.transfer, c.nits))},
                                            tagged(ColourMatrix::Bt2020, c.transfer, ColourPrimaries::Bt2020),
                                            HostColour::Coded);
        EXPECT_NEAR(coded.at(0, 0).y, 4096 * grey_signal(c.transfer, c.nits), 3);
    }
}

TEST(ColourChoice, TransferAndPrimariesFromTheStreamTheCommandLineOrAssumed) {
    StreamColour pq;
    pq.matrix = ColourMatrix::Bt2020;
    pq.transfer = ColourTransfer::Pq;
    pq.primaries = ColourPrimaries::Bt2020;
    ColourReading reading;
    reading.host = HostColour::Bt601;
    reading.hdr_host = HostColour::Coded;
    ColourUse use = decide_colour(pq, reading, 1080, ChromaLocation::Left);
    EXPECT_EQ(use.transfer, ColourTransfer::Pq);
    EXPECT_EQ(use.transfer_source, ColourSource::Stream);
    EXPECT_EQ(use.host, HostColour::Coded);  // HDR goes by its own choice
    EXPECT_NE(colour_summary(use).find("transfer pq (from the stream), primaries bt2020 (from the stream)"),
              std::string::npos)
        << colour_summary(use);

    reading.transfer = ColourTransfer::Hlg;
    reading.primaries = ColourPrimaries::P3;
    use = decide_colour(pq, reading, 1080, ChromaLocation::Left);
    EXPECT_EQ(use.transfer, ColourTransfer::Hlg);
    EXPECT_EQ(use.primaries, ColourPrimaries::P3);
    EXPECT_EQ(use.primaries_source, ColourSource::CommandLine);

    // Untagged SD stays as it was: BT.601 through and through, handed over as it is.
    use = decide_colour(StreamColour{}, ColourReading{}, 576, ChromaLocation::Left);
    EXPECT_EQ(use.transfer, ColourTransfer::Bt709);
    EXPECT_EQ(use.primaries, ColourPrimaries::Bt601);
    EXPECT_EQ(use.transfer_source, ColourSource::Assumed);
    EXPECT_FALSE(differs_from_host(use));
    EXPECT_EQ(use.host, HostColour::Bt601);
    // A BT.601 matrix with PQ is still not the host's picture.
    StreamColour pq601;
    pq601.transfer = ColourTransfer::Pq;
    use = decide_colour(pq601, reading, 576, ChromaLocation::Left);
    EXPECT_TRUE(differs_from_host(use));
}

}  // namespace
