/*
 * Checks the version helpers against worked examples. NormalizeVersion rewrites pre-release words
 * such as beta or RC into an extra negative part. CompareVersions then compares the parts of both
 * normalized texts as integers, so a broken step shows up as a wrong normalized form before it
 * shows up as a wrong order. Conversion stops at the first part that decides, and a part that is
 * no integer raises EConvertError quoting that part.
 */
#include "discovery/uVersions.h"

#include <gtest/gtest.h>

using namespace cv;

namespace {

// One row: both inputs, the form NormalizeVersion must give each, and the order CompareVersions
// must return.
struct TOrderCase {
    const char* First;
    const char* Second;
    const char* NormalFirst;
    const char* NormalSecond;
    VersionOrder Expected;
};

// Names a result so that EXPECT_STREQ prints words rather than numbers; any value outside the
// three enumerators gives "?".
const char* Name(VersionOrder order) {
    switch (order) {
    case VersionOrder::Equal:
        return "Equal";
    case VersionOrder::FirstNewer:
        return "FirstNewer";
    case VersionOrder::SecondNewer:
        return "SecondNewer";
    }
    return "?";
}

} // namespace

TEST(VersionsTest, WorkedExamples) {
    using enum VersionOrder;
    // Traced: "1.0 beta" becomes parts 1, 0, -25 and beats "1.0" because it has one more part
    // after equal ones, yet it loses to "1.0.0" because -25 is below 0. Case and a blank before
    // the word make no difference.
    const TOrderCase cases[] = {
        {"6.18.2", "6.20.0", "6.18.2", "6.20.0", SecondNewer},
        {"6.20.0", "6.18.2", "6.20.0", "6.18.2", FirstNewer},
        {"6.20.0", "6.20.0", "6.20.0", "6.20.0", Equal},
        {"2.0", "10.0", "2.0", "10.0", SecondNewer},
        {"6.20", "6.20.1", "6.20", "6.20.1", SecondNewer},
        {"1.0", "1.0.0", "1.0", "1.0.0", SecondNewer},
        {"1.0.0", "1.0", "1.0.0", "1.0", FirstNewer},
        {"1.0", "1.00", "1.0", "1.00", FirstNewer},
        {"1.0 beta", "1.0", "1.0.-25", "1.0", FirstNewer},
        {"1.0 beta", "1.0.0", "1.0.-25", "1.0.0", SecondNewer},
        {"1.0 alpha", "1.0 beta", "1.0.-26", "1.0.-25", SecondNewer},
        {"1.0 RC1", "1.0 beta", "1.0.-19", "1.0.-25", FirstNewer},
        {"1.0 RC1", "1.0 RC2", "1.0.-19", "1.0.-18", SecondNewer},
        {"1.0 RC9", "1.0 RC10", "1.0.-11", "1.0.-10", SecondNewer},
        {"1.0 RC2", "1.0.0", "1.0.-18", "1.0.0", SecondNewer},
        {"1.0b", "1.0a", "1.0.-45", "1.0.-46", FirstNewer},
        {"1.0 Beta", "1.0beta", "1.0.-25", "1.0.-25", Equal},
        {"1.0rc1", "1.0 RC1", "1.0.-19", "1.0.-19", Equal},
        {"1.0u", "1.0 alpha", "1.0.-26", "1.0.-26", Equal},
        {"", "", "", "", Equal},
    };
    for (const TOrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.First) + " / " + c.Second);
        EXPECT_EQ(NormalizeVersion(c.First), c.NormalFirst);
        EXPECT_EQ(NormalizeVersion(c.Second), c.NormalSecond);
        EXPECT_STREQ(Name(CompareVersions(c.First, c.Second)), Name(c.Expected));
    }
}

// Pins each result's integer value, so renumbering the enumerators fails here even when every
// comparison still passes.
TEST(VersionsTest, ResultNumbersAreFixed) {
    EXPECT_EQ(static_cast<int>(VersionOrder::Equal), 0);
    EXPECT_EQ(static_cast<int>(VersionOrder::FirstNewer), 1);
    EXPECT_EQ(static_cast<int>(VersionOrder::SecondNewer), 2);
}

TEST(VersionsTest, NormalizeRewritesFirstOccurrenceOnlyPerStep) {
    const std::pair<const char*, const char*> cases[] = {
        {"6.22.0 RC2", "6.22.0.-18"},
        {"1.0B", "1.0.-45"},
        {"1.0 RC12", "1.0.-8"}, // RC twelve, not RC1 followed by 2
        {"1.0 RC19", "1.0.-1"},
        {"1.0 RC0", "1.0.-20"},
        {"1.0 RC20", "1.0.-180"},                      // beyond the table: RC2 followed by 0
        {"1.0 beta 2", "1.0.-25 2"},                   // the second blank stays
        {"1.0 beta beta", "1.0.-25 .-45.-42.-27.-46"}, // letters of the second beta
        {"1.0aa", "1.0.-46a"},                         // a repeated letter stays
        {"1.0z", "1.0.-21"},
        {"1.0 ALPHA", "1.0.-26"},
        {"1.0-beta", "1.0-.-25"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(NormalizeVersion(text), expected) << text;
}

// SplitText cuts at each occurrence of a separator of any length and keeps empty parts, so an
// empty text yields one empty part rather than none.
TEST(VersionsTest, SplitTextKeepsEmptyParts) {
    EXPECT_EQ(SplitText(".", "1..2"), (TStrArray{"1", "", "2"}));
    EXPECT_EQ(SplitText(".", "1.2."), (TStrArray{"1", "2", ""}));
    EXPECT_EQ(SplitText(".", ""), (TStrArray{""}));
    EXPECT_EQ(SplitText(".", "6.20.0"), (TStrArray{"6", "20", "0"}));
    EXPECT_EQ(SplitText("::", "a::b::"), (TStrArray{"a", "b", ""}));
}

// RC numbers compare as whole integers after normalizing, so RC10 (-10) beats RC9 (-11), and a
// release candidate beats its bare base because it has one part more.
TEST(VersionsTest, PreReleaseOrdering) {
    EXPECT_EQ(CompareVersions("1.0 RC10", "1.0 RC9"), VersionOrder::FirstNewer);
    EXPECT_EQ(CompareVersions("1.0 RC10", "1.0 RC11"), VersionOrder::SecondNewer);
    EXPECT_EQ(CompareVersions("1.0 RC20", "1.0 a"), VersionOrder::SecondNewer);
    EXPECT_EQ(CompareVersions("1.0 Beta", "1.0 BETA"), VersionOrder::Equal);
    EXPECT_EQ(CompareVersions("6.20.0 RC1", "6.20.0"), VersionOrder::FirstNewer);
    EXPECT_EQ(CompareVersions("11.0.6715.15", "11.0.6715"), VersionOrder::FirstNewer);
    EXPECT_EQ(CompareVersions("1.00", "1.0"), VersionOrder::FirstNewer);
}

// Identical texts are Equal without converting anything, and an earlier differing part decides the
// order before a bad later part is read.
TEST(VersionsTest, OnlyReachedPartsAreConverted) {
    EXPECT_EQ(CompareVersions("abc", "abc"), VersionOrder::Equal);
    EXPECT_EQ(CompareVersions("1.0 x y", "2.0"), VersionOrder::SecondNewer);
    // A part that is no integer is reached only when the parts before it are equal.
    EXPECT_EQ(CompareVersions("1.0-beta", "2.0"), VersionOrder::SecondNewer);
    EXPECT_EQ(CompareVersions(" 1.2", "1.3"), VersionOrder::SecondNewer); // leading blank is skipped
}

// Each row reaches a part that is no 32-bit integer: an empty part, text left after a word and a
// blank, a trailing hyphen, one above the largest int, or a letter left after a rewrite.
TEST(VersionsTest, ConversionFailureNamesTheOffendingText) {
    struct TCase {
        const char* First;
        const char* Second;
        const char* Offending;
    };
    const TCase cases[] = {
        {"1..2", "1.0.2", "''"},
        {"", "1.0", "''"},
        {"1.0 beta 2", "1.0 beta 3", "'-25 2'"},
        {"1.0-beta", "1.0.1", "'0-'"},
        {"1.2147483648", "1.0", "'2147483648'"},
        {"1.0xx", "1.0xy", "'-23x'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.First) + " / " + c.Second);
        try {
            CompareVersions(c.First, c.Second);
            ADD_FAILURE() << "no conversion error";
        } catch (const EConvertError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Offending), std::string::npos) << error.what();
        }
    }
}
