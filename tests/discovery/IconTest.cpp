/*
 * Tests the icon text decoder and the icon loader. DecodeIconText turns Base64 element text into
 * bytes. TIcon::Load accepts only bytes laid out as an icon directory whose image lies inside the
 * data. The IconFixture.h helpers build such files byte by byte, so each rejection case changes
 * one directory field.
 */
#include "discovery/uIcon.h"

#include "IconFixture.h"

#include <gtest/gtest.h>

using namespace cv;

namespace {
// Copies each char of the text into a byte, so expected outputs written as literals, escapes
// included, compare directly with the decoded vector.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}
} // namespace

TEST(IconTest, Base64DecodingRules) {
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJDRA", "ABCD"},         // no padding: the whole bytes of the last group
        {"QUJDR", "ABC"},           // a lone character holds no whole byte
        {"QU\r\nJD\nRA==", "ABCD"}, // line breaks are skipped
        {"QUJD RA==", "ABC"},       // a blank ends the text
        {"QUJD\tRA==", "ABC"},      // so does a tab
        {" QUJD", ""},              // an indented text decodes to nothing
        {"QQ==QUJD", "A"},          // nothing after the closing "="
        {"QUJD-_", "ABC"},          // the URL alphabet is outside the standard one
        {"+/+/", "\xFB\xFF\xBF"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DecodeIconText(text), Bytes(expected)) << "'" << text << "'";
}

// The icon is 6 + 16 + 300 = 322 bytes, which encode to 432 characters. A CR LF goes in after
// every 76 characters; the next break is 78 further on because each inserted pair shifts the text
// by two.
TEST(IconTest, LongTextBrokenIntoLinesDecodesWhole) {
    const std::vector<std::uint8_t> icon = test::MakeIcon({{300, 22}}, 300);
    std::string text = test::Base64(icon);
    for (std::size_t pos = 76; pos < text.size(); pos += 78)
        text.insert(pos, "\r\n");
    EXPECT_EQ(DecodeIconText(text), icon);
}

TEST(IconTest, AcceptsOnlyIconFilesWithAnImageInsideTheData) {
    struct TCase {
        const char* Label;
        std::vector<std::uint8_t> Data;
        bool Valid;
    };
    // MakeIcon writes a 6-byte header and 16 bytes per entry, so with one entry the image starts
    // at offset 22; "image ends at the last byte" has 22 + 10 = 32 bytes in all. In "offset and
    // size wrap around", 0xFFFFFFF0 + 0x20 wraps in 32 bits to 0x10.
    const TCase cases[] = {
        {"one image", test::ValidIcon(), true},
        {"image ends at the last byte", test::MakeIcon({{10, 22}}, 10), true},
        {"second entry usable", test::MakeIcon({{500, 38}, {8, 38}}, 8), true},
        {"empty", {}, false},
        {"five bytes", {0, 0, 1, 0, 1}, false},
        {"type 2 (cursor)", test::MakeIcon({{40, 22}}, 40, 2), false},
        {"reserved not 0", test::MakeIcon({{40, 22}}, 40, 1, 1), false},
        {"no entries", test::MakeIcon({}, 40), false},
        {"directory claims more entries than present",
         [] {
             std::vector<std::uint8_t> data = test::ValidIcon();
             // Byte 4 is the low byte of the entry count, so the directory now claims 9 entries in
             // data of only 62 bytes.
             data[4] = 9;
             return data;
         }(),
         false},
        {"image past the end", test::MakeIcon({{41, 22}}, 40), false},
        {"offset past the end", test::MakeIcon({{1, 4000}}, 40), false},
        {"offset and size wrap around", test::MakeIcon({{0xFFFFFFF0u, 0x20}}, 40), false},
        {"image of no bytes", test::MakeIcon({{0, 22}}, 40), false},
        {"image inside the directory", test::MakeIcon({{10, 6}}, 40), false},
        {"a PNG file", Bytes("\x89PNG\r\n\x1a\n....."), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        if (c.Valid) {
            // A valid icon keeps its bytes unchanged, so Data() returns exactly the input.
            EXPECT_EQ(TIcon::Load(c.Data).Data(), c.Data);
        } else {
            try {
                TIcon::Load(c.Data);
                ADD_FAILURE() << "accepted";
            } catch (const EInvalidIcon& error) {
                EXPECT_STRNE(error.what(), "");
            }
        }
    }
}
