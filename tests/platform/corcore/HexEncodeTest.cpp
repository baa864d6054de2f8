#include "platform/corcore/HexEncode.h"

#include <gtest/gtest.h>

namespace {

TEST(HexEncode, WritesTheUtf8BytesAsAHexadecimalLiteral)
{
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

} // namespace
