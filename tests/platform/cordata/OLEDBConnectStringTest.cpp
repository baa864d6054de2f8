/*
 * Checks the writer and reader of OLE DB connection strings, whose quoting differs from ODBC:
 * values are protected by quotes, and braces are ordinary characters. A table writes each pair and
 * parses it again between two other pairs. Separate tests cover input that the writer does not
 * produce, and refusals that must not repeat the value.
 */
#include "platform/cordata/OLEDBConnectString.h"

#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

namespace {

struct OledbPairCase
{
    const char *name;
    const char16_t *key;
    const char16_t *value;
    const char16_t *written;
};

class OLEDBConnectStringPairs : public testing::TestWithParam<OledbPairCase>
{ };

TEST_P(OLEDBConnectStringPairs, WrittenAsExpectedAndReadBackAsGiven)
{
    const OledbPairCase &c = GetParam();
    const TString written = OLEDBConnectString::FormatKeyValuePair(c.key, c.value);
    EXPECT_EQ(written, TString(c.written));
    // Behind another pair and before one, so that a value that ended early would show.
    const ConnectStringPairs read = OLEDBConnectString::Parse(TString(u"A=1;") + written + u";Z=2");
    // The lines below index up to read[2], so a wrong count has to stop the test here.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].key, TString(c.key));
    EXPECT_EQ(read[1].value, TString(c.value));
    EXPECT_EQ(read[2].value, u"2");
}

// Quoting uses double quotes and doubles those inside: a"b becomes "a""b". An = in a key is
// doubled as well, so key K= with value =v is written as K==, the separating =, and "=v".
INSTANTIATE_TEST_SUITE_P(OLEDBConnectString, OLEDBConnectStringPairs,
    testing::Values(OledbPairCase{"Plain", u"Provider", u"MSDASQL", u"Provider=MSDASQL"},
        OledbPairCase{"Empty", u"PWD", u"", u"PWD="}, OledbPairCase{"Semicolon", u"PWD", u"a;b", u"PWD=\"a;b\""},
        OledbPairCase{"DoubleQuote", u"PWD", u"a\"b", u"PWD=\"a\"\"b\""},
        OledbPairCase{"SingleQuote", u"PWD", u"'a'", u"PWD=\"'a'\""},
        OledbPairCase{"Braces", u"PWD", u"{x}}", u"PWD={x}}"},
        OledbPairCase{"EdgeBlanks", u"PWD", u" a ", u"PWD=\" a \""},
        OledbPairCase{"LeadingEquals", u"K=", u"=v", u"K===\"=v\""},
        OledbPairCase{"BlankInKey", u"OLE DB Services", u"-2", u"OLE DB Services=-2"}),
    [](const testing::TestParamInfo<OledbPairCase> &info) { return info.param.name; });

TEST(OLEDBConnectString, ReadsSingleQuotesBlanksAndEmptyParts)
{
    // Single quotes are accepted on reading, with '' standing for one quote, and blank parts are
    // skipped.
    const ConnectStringPairs read = OLEDBConnectString::Parse(u" ;; A = 'it''s' ; B = x y ;C=");
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].key, u"A");
    EXPECT_EQ(read[0].value, u"it's");
    EXPECT_EQ(read[1].value, u"x y");
    EXPECT_EQ(read[2].value, u"");
}

TEST(OLEDBConnectString, RefusesMalformedTextKeysAndNulWithoutShowingValues)
{
    for (const char16_t *text : {u"A=\"secret;B=1", u"A=\"secret\" x", u"secret", u"=secret"}) {
        try {
            OLEDBConnectString::Parse(text);
            ADD_FAILURE() << TString(text).toUtf8();
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
            EXPECT_EQ(failure.GetMessage().find(u"secret"), TString::npos);
        }
    }
    // The NUL is appended as a character of its own, so it becomes part of the value instead of
    // ending a literal.
    for (const auto &[key, value] : std::vector<std::pair<TString, TString>>{
             {u"", u"v"}, {u" k", u"v"}, {u"a;b", u"v"}, {u"k", TString(u"a") + u'\0' + u"b"}}) {
        EXPECT_THROW(OLEDBConnectString::FormatKeyValuePair(key, value), DataSourceException);
    }
}

} // namespace
