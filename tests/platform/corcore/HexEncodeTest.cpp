/*
 * Compares two encoders with fixed results: one writes a text's UTF-8 bytes as an X'..' literal,
 * the other percent-encodes a text for use as one URL path segment.
 */
#include "platform/corcore/HexEncode.h"

#include <gtest/gtest.h>

namespace {

TEST(HexEncode, WritesTheUtf8BytesAsAHexadecimalLiteral)
{
    // The explicit length keeps the embedded NUL, which would otherwise end the text. An unpaired
    // surrogate is written as U+FFFD, bytes EFBFBD.
    const std::pair<TString, const char *> cases[] = {
        {TString(), "X''"},
        {TString(u"a\0b", 3), "X'610062'"},
        {TString(u"\u00e9"), "X'C3A9'"},
        {TString(u"'\\"), "X'275C'"},
        {TString(u"\U0001F600"), "X'F09F9880'"},
        {TString(u"\xd800x"), "X'EFBFBD78'"},
    };
    for (const auto &[text, literal] : cases)
        EXPECT_EQ(HexEncode(text).toUtf8(), literal);
}

TEST(HexEncode, PathSegmentsKeepTheirDelimitersButNeverLeaveTheSegment)
{
    const std::pair<TString, std::string> cases[] = {
        {TString(u"example.com:proj"), "example.com:proj"},
        {TString(u"a@b!$&'()*+,;="), "a@b!$&'()*+,;="},
        {TString(u"a/b?c#d%e f"), "a%2Fb%3Fc%23d%25e%20f"},
        {TString(u"."), "%2E"},
        {TString(u".."), "%2E%2E"},
        {TString(u"..a"), "..a"},
        {TString(u"\u00e9"), "%C3%A9"},
        {TString(), ""},
    };
    for (const auto &[text, encoded] : cases)
        EXPECT_EQ(PercentEncodePathSegment(text).toUtf8(), encoded) << text.toUtf8();
}

} // namespace
