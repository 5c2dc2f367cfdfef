#include "core/uUReg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace cv;

namespace {

// A reference RC4 written from the published algorithm, to check the library's output against.
std::string ReferenceRc4(const std::vector<std::uint8_t>& key, const std::string& data) {
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[static_cast<std::size_t>(i) % key.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out;
    int i = 0, j = 0;
    for (const char c : data) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out += static_cast<char>(static_cast<std::uint8_t>(c) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<std::uint8_t>(c) >> 4];
        out += digits[static_cast<std::uint8_t>(c) & 0xF];
    }
    return out;
}

// SHA-1 of the passphrase "Lhpyowgs\jtnfjq-noelgt\wn8vo\", computed outside this code base.
const std::vector<std::uint8_t> PassphraseDigest = {0xbd, 0xb1, 0x41, 0xdb, 0xb9, 0x35, 0xe5,
                                                    0x95, 0x80, 0x92, 0x6f, 0x9f, 0xca, 0x84,
                                                    0x2f, 0x23, 0x9c, 0x8f, 0x3c, 0xd6};

// A reference Base64 encoder (RFC 4648 alphabet, "=" padding).
std::string ReferenceBase64(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

} // namespace

TEST(PasswordScrambleTest, ReferenceRc4MatchesThePublishedVector) {
    EXPECT_EQ(Hex(ReferenceRc4({'K', 'e', 'y'}, "Plaintext")), "bbf316e8d940af0ad3");
}

TEST(PasswordScrambleTest, KnownScrambledForms) {
    struct Case {
        std::string plain, scrambled;
    };
    // Computed independently: RC4 keyed with the passphrase digest, then Base64.
    for (const Case& c :
         {Case{"a", "vg=="}, Case{"ab", "voI="}, Case{"abc", "voKt"}, Case{"secret", "rIWtDpjU"},
          Case{"P@ssw0rd!", "j6C9D4qQpHzu"}, Case{"\xe4\xf6\xfc", "OxYy"}}) {
        EXPECT_EQ(ScramblePassword(c.plain), c.scrambled) << c.plain;
        EXPECT_EQ(UnscramblePassword(c.scrambled), c.plain) << c.scrambled;
    }
}

TEST(PasswordScrambleTest, MatchesReferenceCipherAndBase64ForEveryLength) {
    std::string text;
    for (int n = 1; n <= 300; ++n) {
        text += static_cast<char>((n * 37) % 256); // includes the NUL byte and 8-bit characters
        const std::string scrambled = ScramblePassword(text);
        ASSERT_EQ(scrambled.size(), 4 * ((text.size() + 2) / 3)) << n;
        ASSERT_EQ(scrambled, ReferenceBase64(ReferenceRc4(PassphraseDigest, text))) << n;
        ASSERT_EQ(UnscramblePassword(scrambled), text) << n;
    }
    // A fresh keystream for every call.
    EXPECT_EQ(ScramblePassword("secret"), ScramblePassword("secret"));
}

TEST(PasswordScrambleTest, DecodingFollowsTheGroupsOfFour) {
    struct Case {
        std::string scrambled, plain;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"v", ""}, // shorter than a group
             Case{"vg=", ""},
             Case{"voK", ""},
             Case{"vg==x", "a"}, // characters after the last complete group are ignored
             Case{"rIWtDpjUab", "secret"},
             Case{"v===", ""}, // one data character gives no byte
             Case{"voI=", "ab"},
             // A group ends early at "=" and decoding goes on with the next group.
             Case{"vg==voI=", ReferenceRc4(PassphraseDigest, "\xbe\xbe\x82")},
         })
        EXPECT_EQ(UnscramblePassword(c.scrambled), c.plain) << c.scrambled;
}

// A password as long as the store allows, without a single "=": each group is decoded on its own,
// so no part of the text may be searched again for every group (a quadratic decode would run for
// far longer than the test run allows instead of about a second).
TEST(PasswordScrambleTest, LongTextWithoutPaddingDecodesGroupByGroup) {
    std::string text(3 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>((i * 131) % 251);
    const std::string scrambled = ScramblePassword(text);
    ASSERT_EQ(scrambled.find('='), std::string::npos);
    EXPECT_TRUE(UnscramblePassword(scrambled) == text);
    // Plain text taken for scrambled text, as in a store written before scrambling.
    const std::string plain(16 * 1024 * 1024, 'x');
    EXPECT_EQ(UnscramblePassword(plain).size(), plain.size() / 4 * 3);
}
