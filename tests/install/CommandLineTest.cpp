// The Windows splitting rules on the classic cases.
#include "install/uCommandLine.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

// The cases follow Windows rules: whitespace separates; quotes group and are removed; 2n
// backslashes before a quote give n and the quote toggles, while 2n+1 give n and a literal quote;
// other backslashes stay; a doubled quote inside quotes gives one literal quote; an unclosed quote
// runs to the end.
TEST(CommandLineTest, SplitsByWindowsRules) {
    struct TCase {
        std::string Text;
        std::vector<std::string> Args;
    };
    const std::vector<TCase> cases = {
        {"", {}},
        {" \t ", {}},
        {"a b\t\tc", {"a", "b", "c"}},
        {"  lead trail  ", {"lead", "trail"}},
        {R"("a b c" d e)", {"a b c", "d", "e"}},
        {R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
        {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {R"(a"b"" c d)", {"ab\" c d"}},
        {R"("")", {""}},
        {R"(x "" y)", {"x", "", "y"}},
        {R"("unclosed quote)", {"unclosed quote"}},
        {R"(trailing\)", {R"(trailing\)"}},
        {R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
        {R"(/l*vx+ "/home/u/.local/share/Calvarin/CVUpdater/MSI.log" /qn)",
         {"/l*vx+", "/home/u/.local/share/Calvarin/CVUpdater/MSI.log", "/qn"}},
        {R"(ALLUSERS=1 INSTALLDIR="C:\Program Files\Calvarin" NAME=""quoted"")",
         {"ALLUSERS=1", R"(INSTALLDIR=C:\Program Files\Calvarin)", "NAME=quoted"}},
        {R"(NOTE="say ""hi""")", {"NOTE=say \"hi\""}},
    };
    // The command text is streamed so a failing case names itself.
    for (const TCase& c : cases)
        EXPECT_EQ(SplitCommandLine(c.Text), c.Args) << c.Text;
}

} // namespace
} // namespace cv
