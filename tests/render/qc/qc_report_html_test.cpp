/*
 * Checks two things the QC page depends on: that the extension of the report's name picks the JSON
 * or the HTML writer, and that the web assets placed inline in the page hold no text that would
 * break out of their blocks.
 */
#include "render/qc/qc_report_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "render/qc/chart_assets.h"
#include "render/qc/qc_options.h"

using namespace vistrace;

namespace {

std::string lower(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    return folded;
}

TEST(QcReportFormat, TheNameChoosesTheWriter) {
    EXPECT_EQ(qc_report_format_of("qc.json"), QcReportFormat::Json);
    EXPECT_EQ(qc_report_format_of("out/QC.JSON"), QcReportFormat::Json);
    EXPECT_EQ(qc_report_format_of("qc.html"), QcReportFormat::Html);
    EXPECT_EQ(qc_report_format_of("qc.Htm"), QcReportFormat::Html);
    // The last extension decides and must follow a name, so "qc.html.gz", a bare ".html" and the
    // dotless "qcjson" give no format.
    for (const char* other : {"qc.txt", "qc.html.gz", "qc", ".html", "qc.xhtml", "qcjson"}) {
        EXPECT_FALSE(qc_report_format_of(other).has_value()) << other;
    }
}

// The page inlines these: one that held "</script" or "<!--" would end or hide the rest of the page.
TEST(ChartAssets, TheInlinedFilesCannotEndTheirBlocks) {
    for (const std::span<const WebAsset> assets : {chart_assets(), report_assets()}) {
        for (const WebAsset& asset : assets) {
            SCOPED_TRACE(std::string(asset.path));
            EXPECT_FALSE(asset.body.empty());
            // HTML matches tag names without regard to case, so an upper-case closing tag has to
            // be caught too.
            const std::string text = lower(asset.body);
            EXPECT_EQ(text.find("</script"), std::string::npos);
            EXPECT_EQ(text.find("</style"), std::string::npos);
            EXPECT_EQ(text.find("<!--"), std::string::npos);
        }
    }
}

}  // namespace
