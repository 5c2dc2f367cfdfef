// The small markup of link labels: "<b>" ... "</b>" bold, "<p>" a paragraph break, "<br>" a line
// break, "<link>" ... "</link>" a link, numbered from 0 in order of appearance. Any thread.
#pragma once

#include <string>

namespace cv {

// The markup as HTML for a rich-text label: every other character is escaped, and link k becomes
// an anchor whose address is the number k. Unclosed elements are closed at the end.
std::string LinkMarkupToHtml(const std::string& markup);

} // namespace cv
