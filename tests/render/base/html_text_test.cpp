/*
 * Checks the two escapes used when text or JSON is put into an HTML page.
 */
#include "render/base/html_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

using namespace vistrace;

namespace {

TEST(HtmlText, EveryCharacterThatEndsAnElementOrAnAttributeIsAnEntity) {
    // The ampersand of an entity already in the input is escaped too, so &amp; becomes &amp;amp;
    // and shows as it was typed.
    EXPECT_EQ(html_text("a</title><b x=\"1\">&amp;"), "a&lt;/title&gt;&lt;b x=&quot;1&quot;&gt;&amp;amp;");
    EXPECT_EQ(html_text("Größe 1920×1080"), "Größe 1920×1080");
}

TEST(HtmlScriptJson, NothingCanCloseTheBlockAndTheJsonReadsBackTheSame) {
    const std::string names[] = {"</script><script>alert(1)</script>", "<!-- x", "a&b>c", "line\u2028sep\u2029",
                                  "\xe2\x80\xa8 alone", "Größe"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const nlohmann::json document = {{"input", name}};
        const std::string escaped = html_script_json(document.dump());
        EXPECT_EQ(escaped.find_first_of("<>&"), std::string::npos) << escaped;
        EXPECT_EQ(escaped.find("\xe2\x80\xa8"), std::string::npos);
        EXPECT_EQ(escaped.find("\xe2\x80\xa9"), std::string::npos);
        // The escapes must be ones a JSON parser undoes; HTML entities would come back as
        // different text.
        EXPECT_EQ(nlohmann::json::parse(escaped), document);
    }
}

}  // namespace
