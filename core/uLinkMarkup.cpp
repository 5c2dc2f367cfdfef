/*
 * Converts link-label markup to HTML in one pass. The four known elements become their HTML
 * counterparts, every other character is escaped, and anchors are numbered by a running counter.
 */
#include "core/uLinkMarkup.h"

#include <string_view>

namespace cv {

// Hand-written: four fixed elements are all there is, and an HTML or XML parser would reject the
// texts that are not well-formed markup instead of showing them.
std::string LinkMarkupToHtml(const std::string& markup) {
    std::string html;
    html.reserve(markup.size() + 32);
    int links = 0;
    bool inLink = false;
    bool bold = false;
    std::string_view rest(markup);
    while (!rest.empty()) {
        // Elements match only exactly and case-sensitively at the current position, so "<B>" is
        // escaped as text.
        const auto take = [&](std::string_view element) {
            if (!rest.starts_with(element))
                return false;
            rest.remove_prefix(element.size());
            return true;
        };
        if (take("<b>")) {
            html += "<b>";
            bold = true;
        } else if (take("</b>")) {
            html += "</b>";
            bold = false;
        } else if (take("<p>")) {
            html += "<br><br>";
        } else if (take("<br>")) {
            html += "<br>";
        } else if (take("<link>")) {
            // A <link> inside an open link closes the open anchor first, so anchors never nest.
            if (inLink)
                html += "</a>";
            html += "<a href=\"" + std::to_string(links++) + "\">";
            inLink = true;
        } else if (take("</link>")) {
            // A stray </link> outputs nothing.
            if (inLink)
                html += "</a>";
            inLink = false;
        } else {
            const char c = rest.front();
            rest.remove_prefix(1);
            switch (c) {
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '&':
                html += "&amp;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '\n':
                html += "<br>";
                break;
            // Carriage returns are dropped, so a CRLF pair gives a single <br>.
            case '\r':
                break;
            default:
                html += c;
            }
        }
    }
    // Example: "<link>a</link> & <link>b" becomes <a href="0">a</a> &amp; <a href="1">b</a>.
    if (inLink)
        html += "</a>";
    if (bold)
        html += "</b>";
    return html;
}

} // namespace cv
