#pragma once
// Decoded DVB text keeps its C1 control codes (emphasis on and off, the
// line break); a one-line view shows them as nothing and the line break as
// a space. The guide's text export and the tree's saved views keep the text
// as decoded.
#include <string>
#include <string_view>

namespace zentrio {

// UTF-8 in and out: U+008A becomes a space, other U+0080..U+009F are dropped.
std::string VisibleText(std::string_view utf8);

}  // namespace zentrio
