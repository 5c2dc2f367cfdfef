// The link markup as a rich-text label shows it: the four elements, numbered links, and every other
// character as text.
#include "core/uLinkMarkup.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(LinkMarkupTest, ElementsBecomeHtmlAndLinksAreNumbered) {
    struct TCase {
        const char* Markup;
        const char* Html;
    };
    const TCase cases[] = {
        {"", ""},
        {"<b>Calvarin</b> Updater", "<b>Calvarin</b> Updater"},
        {"one<p>two<br>three", "one<br><br>two<br>three"},
        {"Mail <link>a@b.example</link> or <link>web</link>",
         "Mail <a href=\"0\">a@b.example</a> or <a href=\"1\">web</a>"},
        // Everything else is text, whatever it looks like.
        {"1 < 2 & <i>\"x\"</i>", "1 &lt; 2 &amp; &lt;i&gt;&quot;x&quot;&lt;/i&gt;"},
        {"<script>", "&lt;script&gt;"},
        // Open elements close at the end; a stray closing link is dropped.
        {"<b><link>open", "<b><a href=\"0\">open</a></b>"},
        {"</link>text", "text"},
        {"a\r\nb", "a<br>b"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LinkMarkupToHtml(c.Markup), c.Html) << c.Markup;
}
