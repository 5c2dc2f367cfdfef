/*
 * Checks the two text-to-number conversions. StrToInt32 takes an optional sign after leading
 * spaces, then decimal digits within the signed 32-bit range. StrToFloat takes finite decimal
 * numbers with blanks on either side. Every rejection throws EConvertError.
 */
#include "discovery/uConvert.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(ConvertTest, IntegersFollowSigned32BitRules) {
    EXPECT_EQ(StrToInt32("2147483647"), 2147483647);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    EXPECT_EQ(StrToInt32("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(StrToInt32("  +7"), 7);
    EXPECT_EQ(StrToInt32("-25"), -25);
    for (const char* bad : {"", " ", "+", "-", "+-1", "7 ", "1e3", "0x10", "2147483648", "\t7", "1.0"})
        EXPECT_THROW(StrToInt32(bad), EConvertError) << "'" << bad << "'";
}

TEST(ConvertTest, FloatsAreFiniteDecimalNumbers) {
    EXPECT_EQ(StrToFloat("10"), 10.0);
    EXPECT_EQ(StrToFloat(" -1.5 "), -1.5);
    EXPECT_EQ(StrToFloat("+2e3"), 2000.0);
    for (const char* bad : {"", "  ", "abc", "1,5", "5x", "inf", "nan", "1e999", "0x10", "+"}) {
        try {
            StrToFloat(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const EConvertError& error) {
            EXPECT_NE(std::string(error.what()).find("'" + std::string(bad) + "'"), std::string::npos);
        }
    }
}
