/*
 * Checks when a database number loses something on its way into a 64-bit integer or a double, and
 * how number text is parsed. The truncation checks answer from a declared precision and scale or
 * from the text alone, while the parser gives a value or a special error value. Most cases sit at
 * the edge of a range, where one more digit or one more unit changes the answer.
 */
#include "platform/corcore/DBNumeric.h"
#include "platform/corcore/LocaleDB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DBNumericTest, MayTruncateInt64ByPrecisionAndScale)
{
    EXPECT_FALSE(DBNumeric::MayTruncateInt64(10, 0));
    // Eighteen nines are still below 9223372036854775807, so 18 is the largest precision whose
    // integers all fit.
    EXPECT_FALSE(DBNumeric::MayTruncateInt64(18, 0));
    EXPECT_TRUE(DBNumeric::MayTruncateInt64(19, 0)) << "NUMBER(19) exceeds 2^63 - 1";
    EXPECT_TRUE(DBNumeric::MayTruncateInt64(38, 0));
    EXPECT_TRUE(DBNumeric::MayTruncateInt64(0, 0)) << "an unstated precision";
    EXPECT_TRUE(DBNumeric::MayTruncateInt64(10, 2)) << "a fraction";
}

TEST(DBNumericTest, IsInt64TruncatedReadsTheText)
{
    EXPECT_FALSE(DBNumeric::IsInt64Truncated(u"42"));
    EXPECT_FALSE(DBNumeric::IsInt64Truncated(u"-42"));
    EXPECT_FALSE(DBNumeric::IsInt64Truncated(u"0"));
    EXPECT_FALSE(DBNumeric::IsInt64Truncated(u"9223372036854775807"));
    // The range is not symmetric: 9223372036854775808 fits only with a minus sign.
    EXPECT_FALSE(DBNumeric::IsInt64Truncated(u"-9223372036854775808"));
    EXPECT_FALSE(DBNumeric::IsInt64Truncated(u"1.000")) << "trailing zeros of a fraction lose nothing";
    // An exponent alone is no loss: the value is the whole number 1000.
    EXPECT_FALSE(DBNumeric::IsInt64Truncated(u"1E3"));
    EXPECT_TRUE(DBNumeric::IsInt64Truncated(u"9223372036854775808"));
    EXPECT_TRUE(DBNumeric::IsInt64Truncated(u"12345678901234567890123"));
    EXPECT_TRUE(DBNumeric::IsInt64Truncated(u"1.5"));
    EXPECT_TRUE(DBNumeric::IsInt64Truncated(u".25"));
    // Text that is no number counts as truncated here, the opposite of the answer
    // IsDoubleTruncated gives for it.
    EXPECT_TRUE(DBNumeric::IsInt64Truncated(u"abc"));
    EXPECT_TRUE(DBNumeric::IsInt64Truncated(u""));
}

TEST(DBNumericTest, IsDoubleTruncatedComparesTheShortestForm)
{
    // Binary cannot hold 0.1 exactly, yet the shortest text that reads back as the same double is
    // 0.1 again, so nothing counts as lost.
    EXPECT_FALSE(DBNumeric::IsDoubleTruncated(u"0.1"));
    EXPECT_FALSE(DBNumeric::IsDoubleTruncated(u"1.5"));
    EXPECT_FALSE(DBNumeric::IsDoubleTruncated(u"-123.456"));
    EXPECT_FALSE(DBNumeric::IsDoubleTruncated(u"9007199254740992")) << "2^53";
    EXPECT_FALSE(DBNumeric::IsDoubleTruncated(u"1.50")) << "trailing zeros";
    EXPECT_FALSE(DBNumeric::IsDoubleTruncated(u"0"));
    // Halfway between two doubles, this reads as 9007199254740992, whose digits differ from the
    // text.
    EXPECT_TRUE(DBNumeric::IsDoubleTruncated(u"9007199254740993")) << "2^53 + 1";
    EXPECT_TRUE(DBNumeric::IsDoubleTruncated(u"0.12345678901234567890123"));
    EXPECT_TRUE(DBNumeric::IsDoubleTruncated(u"1E400")) << "out of range";
    EXPECT_FALSE(DBNumeric::IsDoubleTruncated(u"abc")) << "no number is not a truncation";
}

TEST(DBNumericTest, NumberParserReadsIntegers)
{
    // The invariant locale fixes the comma as group separator and the point as decimal mark,
    // whatever the machine's settings.
    const DBNumeric::NumberParser parser(RefCntPtr<LocaleDB>(new LocaleDB(LocaleDB::Invariant)));
    EXPECT_EQ(parser.Utf16ToInt64(u"42").GetInt(), 42);
    EXPECT_EQ(parser.Utf16ToInt64(u" -7 ").GetInt(), -7);
    EXPECT_EQ(parser.Utf16ToInt64(u"1,234").GetInt(), 1234) << "group separators";
    EXPECT_EQ(parser.Utf16ToInt64(u"12.9").GetInt(), 12) << "a fraction cut toward zero";
    EXPECT_EQ(parser.Utf16ToInt64(u"-12.9").GetInt(), -12);
    EXPECT_EQ(parser.Utf16ToInt64(u"9223372036854775807").GetInt(), std::numeric_limits<std::int64_t>::max());
    // One past the maximum is an error; it neither wraps to a negative number nor stops at the
    // maximum.
    EXPECT_TRUE(parser.Utf16ToInt64(u"9223372036854775808").IsSpecial(DataValueTypes::SPECIAL_ERROR));
    EXPECT_TRUE(parser.Utf16ToInt64(u"twelve").IsSpecial(DataValueTypes::SPECIAL_ERROR));
    EXPECT_TRUE(parser.Utf16ToInt64(u"").IsSpecial(DataValueTypes::SPECIAL_ERROR));
    // The exponent has to be judged without writing out the digits, which would be a billion of
    // them.
    EXPECT_TRUE(parser.Utf16ToInt64(u"1e999999999").IsSpecial(DataValueTypes::SPECIAL_ERROR));
}

TEST(DBNumericTest, NumberParserReadsReals)
{
    const DBNumeric::NumberParser parser(RefCntPtr<LocaleDB>(new LocaleDB(LocaleDB::Invariant)));
    EXPECT_DOUBLE_EQ(parser.Utf16ToDouble(u"1.5").GetReal(), 1.5);
    EXPECT_DOUBLE_EQ(parser.Utf16ToDouble(u"-.25").GetReal(), -0.25);
    EXPECT_DOUBLE_EQ(parser.Utf16ToDouble(u"1.5E+3").GetReal(), 1500.0);
    EXPECT_DOUBLE_EQ(parser.Utf16ToDouble(u"1,000.5").GetReal(), 1000.5);
    // The tilde is the text for infinity. Overflow does not lead there: 1e400 below is an error,
    // as is the word nan.
    const DataValue infinity = parser.Utf16ToDouble(u"~");
    EXPECT_TRUE(std::isinf(infinity.GetReal()) && infinity.GetReal() > 0);
    const DataValue negativeInfinity = parser.Utf16ToDouble(u"-~");
    EXPECT_TRUE(std::isinf(negativeInfinity.GetReal()) && negativeInfinity.GetReal() < 0);
    EXPECT_TRUE(parser.Utf16ToDouble(u"1.2.3").IsSpecial(DataValueTypes::SPECIAL_ERROR));
    EXPECT_TRUE(parser.Utf16ToDouble(u"nan").IsSpecial(DataValueTypes::SPECIAL_ERROR));
    EXPECT_TRUE(parser.Utf16ToDouble(u"1e400").IsSpecial(DataValueTypes::SPECIAL_ERROR));
    EXPECT_TRUE(parser.Utf16ToDouble(TString(500, u'1')).IsSpecial(DataValueTypes::SPECIAL_ERROR))
        << "text longer than any number is refused";
}

} // namespace
