// The Splunk dialect: its record, its four rows, the simple CASE as a searched one and ORDER BY.
#include "connectors/splunk/SplunkDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Compares what the Splunk dialect writes, text by text, with fixed expectations, and needs no
// server. The tests reach the dialect through one shared const instance, so no case can leave
// state behind for the next. Accepted inputs go through a table of expected texts and refused ones
// through a table of expected failed conditions. The audit takes the number of rows in the
// function table, so it has to change together with that table.
COR_AUDIT_FUNCTION_TABLE(SplunkFunctionTable(), 4);

namespace SplunkDialectTests {

using namespace DialectCases;
using Expression::Type;

const SplunkDialect &S()
{
    return *SplunkDialect::Singleton();
}

// The order of the texts is the tested expression, then pairs of value and result, then the ELSE
// result. The types stay fixed because the cases vary only the number of texts.
TString Case(std::vector<TString> args)
{
    return S().FormatSimpleCase(Type::Str, Type::Int, args);
}

TEST(SplunkDialect, OneInstanceOnItsRecord)
{
    // Compares addresses, not contents: a second instance with equal fields would fail here.
    EXPECT_EQ(SplunkDialect::Singleton(), &S());
    EXPECT_EQ(&SplunkDialect::GetProperties(), &SplunkDialect::GetProperties());
    const GenericODBC::DialectProperties &record = S().GetDialectProperties();
    EXPECT_TRUE(record == SplunkDialect::GetProperties());
    EXPECT_EQ(S().GetClass().toUtf8(), TString(SplunkConstants::valueClassAttr).toUtf8());
    EXPECT_EQ(S().GetVersion(), VersionNumber());
    // The sizes pin the record as a whole, so an entry added or dropped fails here even when no
    // case below uses it.
    EXPECT_EQ(record.maxIdentifierLength, 254);
    EXPECT_EQ(record.supportedAggregations.size(), 30u);
    EXPECT_EQ(record.capabilities.size(), 23u);
    EXPECT_EQ(record.codeSet.size(), 22u);
    EXPECT_EQ(record.secondaryTypeConversions.size(), 17u);
    EXPECT_TRUE(record.typeConversions.empty());
    EXPECT_EQ(record.odbcConversions.size(), 69u);
    EXPECT_EQ(record.odbcTypeOf, (std::map<uint8_t, int32_t>{{2, 8}, {3, -5}, {4, 12}, {5, 11}, {6, 9}}));
    EXPECT_EQ(record.datePartSetsA[0], (std::set<uint8_t>{2, 5}));
    EXPECT_TRUE(record.datePartSetsA[2].empty());
    EXPECT_TRUE(record.datePartSetC.empty());
    EXPECT_EQ(record.smallSetB, (std::set<int32_t>{0}));
    EXPECT_EQ(record.topStyle, 1);
}

TEST(SplunkDialectCases, RowsCasesOrderAndNames)
{
    using namespace Expression;
    ExpectCases({
        {"two texts: no WHEN",
            [] {
                // With no pair between the tested expression and the ELSE text, only the ELSE is
                // left. The two blanks after CASE belong to the exact text.
                return Case({TString(u"x"), TString(u"'e'")});
            },
            u"(CASE  ELSE 'e' END)"},
        {"four texts: one WHEN",
            [] {
                return Case({TString(u"x"), TString(u"1"), TString(u"'a'"), TString(u"'e'")});
            },
            u"(CASE  WHEN x = 1 THEN 'a' ELSE 'e' END)"},
        {"six texts: two WHENs",
            [] {
                // The tested expression is written again in each WHEN, so x appears twice for two
                // pairs.
                return Case(
                    {TString(u"x"), TString(u"1"), TString(u"'a'"), TString(u"2"), TString(u"'b'"), TString(u"NULL")});
            },
            u"(CASE  WHEN x = 1 THEN 'a' WHEN x = 2 THEN 'b' ELSE NULL END)"},
        {"ascending", [] { return S().FormatOrderBy(u"alias", u"x", SD_ASCENDING); }, u"x ASC"},
        {"descending", [] { return S().FormatOrderBy(u"alias", u"x", SD_DESCENDING); }, u"x DESC"},
        {"direction 2", [] { return S().FormatOrderBy(u"alias", u"x", SortDirection(2)); }, u"x DESC"},
        {"boolean to text", [] { return FormatRow(S(), u"STR", {Type::Bool}, {TString(u"b")}); },
            u"(CASE\n\tWHEN b = 1 THEN '1'\n\tWHEN NOT b = 1 THEN '0'\n\tELSE NULL END)"},
        {"boolean to real", [] { return FormatRow(S(), u"FLOAT", {Type::Bool}, {TString(u"b")}); },
            u"(CASE\n\tWHEN b = 1 THEN 1.0\n\tWHEN NOT b = 1 THEN 0.0\n\tELSE NULL END)"},
        {"texts unequal",
            [] {
                return FormatRow(S(), OPFN_NEQUAL, {Type::Str, Type::Str}, {TString(u"a"), TString(u"b")});
            },
            u"(a != b)"},
        {"hostile name", [] { return S().QuoteIdentifier(TString(kHostileName)); }, u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [] { return S().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
    });
    // The qualified call bypasses virtual dispatch and runs the base's own version, so each date
    // part must give the text the base would write.
    for (size_t part = 0; part < kDatePartCount; ++part)
        EXPECT_EQ(S().FormatIntervalLiteral(3, DatePart(part)).toUtf8(),
            S().GenericODBCDetectedDialect::FormatIntervalLiteral(3, DatePart(part)).toUtf8());
    // One text breaks both rules, being too few and odd in number, yet the size condition is the
    // one expected: it is checked before the parity.
    ExpectRefusals({
        {"no text", [] { Case({}); }, u"args.size() >= 2"},
        {"one text", [] { Case({TString(u"x")}); }, u"args.size() >= 2"},
        {"three texts",
            [] {
                Case({TString(u"x"), TString(u"1"), TString(u"'a'")});
            },
            u"( args.size() & 1 ) == 0"},
        {"five texts",
            [] {
                // Five texts are x and two whole pairs with no ELSE; 5 & 1 is 1, so the call is
                // refused.
                Case({TString(u"x"), TString(u"1"), TString(u"'a'"), TString(u"2"), TString(u"'b'")});
            },
            u"( args.size() & 1 ) == 0"},
    });
}

} // namespace SplunkDialectTests
