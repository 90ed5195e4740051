#pragma once
// Text put into an HTML page, so that no name or figure can end an element
// or an attribute, or a script block, early.

#include <string>
#include <string_view>

namespace vistrace {

// `text` for an element's content or a quoted attribute: & < > " as entities.
std::string html_text(std::string_view text);
// JSON text for a <script type="application/json"> block: < > & and the line
// separators U+2028 and U+2029 as \u escapes, which the block's JSON reads as
// the same characters, so "</script>" in a file name cannot close the block.
std::string html_script_json(std::string_view json);

}  // namespace vistrace
