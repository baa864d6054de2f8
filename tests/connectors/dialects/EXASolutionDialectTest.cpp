// The EXASolution dialects: two records that differ in their row limit only, the date-part keywords
// and the null ordering. There is no EXASolution server here: the texts are transcribed from what the
// dialects are to write.
#include "connectors/exasolution/EXASolutionDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

namespace EXASolutionDialectTests {

using namespace DialectCases;
using Expression::Type;

// Compares the property records of the two EXASolution dialects with one built by hand, then the
// SQL the dialects write. The newer record is expected to be a copy of the older with another
// topStyle, and the select cases show the effect: FETCH FIRST in one, LIMIT in the other. Each
// class has its own singleton, and the newer class derives from the older, so the same calls and
// lambdas serve both. The first test depends on which singleton is asked for first.
const EXASolutionDialect &Exa()
{
    return *EXASolutionDialect::Singleton();
}

const EXASolution5Dialect &Exa5()
{
    return *EXASolution5Dialect::Singleton();
}

// Starts from a default record and sets what the dialect is expected to change; a field left out
// here is expected to keep its default.
GenericODBC::DialectProperties ExpectedOlderRecord()
{
    GenericODBC::DialectProperties expected;
    expected.leadCode = 3;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 127;
    expected.identifierQuote = TString(u"\"");
    // These are 81 characters, as the test below counts. The underscore stands twice, and neither
    // digits nor the blank are among them.
    expected.identifierChars =
        TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~@#$%^&*_-+=\\}{\"';:?/><,![]|");
    expected.flag1 = true;
    // Holds 35 entries, the count GetSupportedAggTypes must give for both dialects; 11, 12, 25 and
    // 34 to 40 are left out.
    expected.supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
        26, 27, 28, 29, 30, 31, 32, 33, 41, 42, 43, 44};
    expected.capabilities = {1406951231, 1079811207, 1887349449, 518872006, 1044427931, 1402415088, 981948050, 28241181,
        1527459550, 819410668, 556628422, 91922622, 710379188, 1455028237, 1903654490, 1156474453, 245420800,
        1712423702, 1667510472, 1920502042, 845082322, 1430333930, 2142530211, 1621516105, 1911598980, 196429201,
        668273753, 495250335, 862665345, 1117358723, 2095811703, 767024100};
    // Five of these six numbers are in capabilities too, but 1818300289 is only here, so this is
    // not a subset and must be kept up separately.
    expected.secondaryCapabilities = {245420800, 1712423702, 1667510472, 196429201, 2095811703, 1818300289};
    expected.codeSet = {0, 1, 2, 3, 4, 7, 8, 10, 11, 13, 14, 16, 18, 22, 23};
    expected.datePartSet = {1, 6, 7, 8, 9};
    expected.odbcTypeOf = {{2, 8}, {3, -5}, {4, 12}, {5, 11}, {6, 9}};
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3, 4};
    // The one field the test changes to get the expected record of the 5 dialect.
    expected.topStyle = 3;
    return expected;
}

// Built first in this suite's process, the 5 dialect builds the older record before its own copy.
TEST(EXASolutionDialect, TheRecordsDifferInTheirRowLimitOnly)
{
    // Must stay ahead of the uses of Exa() in this test; otherwise the older record would exist
    // already and this order of building would go untested.
    const EXASolution5Dialect &newer = Exa5();
    const GenericODBC::DialectProperties older = ExpectedOlderRecord();
    EXPECT_TRUE(EXASolutionDialect::GetProperties() == older);
    EXPECT_EQ(EXASolutionDialect::GetProperties().identifierChars.size(), 81u);
    // The comparison of whole records already implies this absence and the next. Asked singly, a
    // failure shows which number crept in, while EXPECT_TRUE on the records says only that they
    // differ.
    EXPECT_EQ(EXASolutionDialect::GetProperties().capabilities.count(1191535708), 0u);
    EXPECT_EQ(EXASolutionDialect::GetProperties().codeSet.count(15), 0u);
    // Copying the older record and changing one field shows that nothing else differs, since a
    // second difference would break the equality.
    GenericODBC::DialectProperties withLimit = older;
    withLimit.topStyle = 2;
    EXPECT_TRUE(EXASolution5Dialect::GetProperties() == withLimit);
    EXPECT_TRUE(newer.GetDialectProperties() == withLimit);
    EXPECT_TRUE(Exa().GetDialectProperties() == older);

    // The upcast compares both objects as the base type and shows that the 5 dialect is an object
    // of its own, not the older singleton again.
    EXPECT_NE(static_cast<const EXASolutionDialect *>(&newer), &Exa());
    for (const EXASolutionDialect *dialect : {&Exa(), static_cast<const EXASolutionDialect *>(&newer)}) {
        EXPECT_EQ(dialect->GetClass().toUtf8(), TString(EXASolutionConstants::valueClassAttr).toUtf8());
        // Neither dialect carries a server version: both return a default-built VersionNumber.
        EXPECT_EQ(dialect->GetVersion(), VersionNumber());
        EXPECT_EQ(dialect->GetMaxIdentifierLength(), 127);
        EXPECT_EQ(dialect->GetSupportedAggTypes().size(), 35u);
    }
    // Reads the limit style through GetDialectLimitations and by its enum names, not from the
    // record.
    EXPECT_EQ(Exa().GetDialectLimitations().topStyle, GenericODBC::TS_FETCH_FIRST);
    EXPECT_EQ(newer.GetDialectLimitations().topStyle, GenericODBC::TS_LIMIT);
}

TEST(EXASolutionDialectCases, RowLimitsDatePartsAndNullOrdering)
{
    // The null pointers leave their clauses out, so only ORDER BY and the row limit follow FROM.
    // The limit is passed as the double 10.0 and must be written as 10.
    auto select = [](const EXASolutionDialect &dialect) {
        return dialect.FormatSelect(u"a", u"\"t\"", nullptr, nullptr, nullptr, u"a", 10.0, ST_RECORDS);
    };
    auto keyword = [](Expression::DateFunction function, Expression::DatePart part) {
        return Exa().FormatDatepart(function, part);
    };
    // DATETRUNC keywords are lower case and the others upper case; weekday and day of the year
    // both become day. In FormatOrderBy a second text that is not empty wins over the first. NULLs
    // go where the smallest value would, first when ascending and last when descending, and a
    // direction that is neither gets ASC with no NULLS clause.
    ExpectCases({
        {"FETCH FIRST before 5", [&] { return select(Exa()); },
            u"SELECT a\nFROM \"t\"\nORDER BY a\nFETCH FIRST 10 ROWS ONLY"},
        {"LIMIT from 5", [&] { return select(Exa5()); }, u"SELECT a\nFROM \"t\"\nORDER BY a\nLIMIT 10"},
        {"DATEPART of a weekday", [&] { return keyword(Expression::DATEPART, Expression::DP_WEEKDAY); }, u"DAY"},
        {"DATENAME of a day of the year", [&] { return keyword(Expression::DATENAME, Expression::DP_DAYOFYEAR); },
            u"DAY"},
        {"DATEADD of a quarter", [&] { return keyword(Expression::DATEADD, Expression::DP_QUARTER); }, u"QUARTER"},
        {"DATEDIFF of seconds", [&] { return keyword(Expression::DATEDIFF, Expression::DP_SECOND); }, u"SECOND"},
        {"DATETRUNC of a week", [&] { return keyword(Expression::DATETRUNC, Expression::DP_WEEK); }, u"week"},
        {"DATETRUNC of a weekday", [&] { return keyword(Expression::DATETRUNC, Expression::DP_WEEKDAY); }, u"day"},
        {"DATETRUNC of a year, 5", [] { return Exa5().FormatDatepart(Expression::DATETRUNC, Expression::DP_YEAR); },
            u"year"},
        {"ascending", [] { return Exa().FormatOrderBy(u"a", u"\"t\".\"a\"", SD_ASCENDING); },
            u"\"t\".\"a\" ASC NULLS FIRST"},
        {"descending", [] { return Exa5().FormatOrderBy(u"a", TString(), SD_DESCENDING); }, u"a DESC NULLS LAST"},
        {"a direction of 2 unchanged",
            [] { return Exa().FormatOrderBy(u"a", TString(), static_cast<SortDirection>(2)); }, u"a ASC"},
        {"hostile name", [] { return Exa().QuoteIdentifier(TString(kHostileName)); }, u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [] { return Exa5().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"a text, the base's", [] { return Exa().FormatDataValue(DataValue(Collation(), TString(u"it's"))); },
            u"'it''s'"},
    });
    // The casts make the first value past each range, 5 after functions 0 to 4 and 10 after parts
    // 0 to 9. A percentage is refused, not turned into a count of rows.
    ExpectRefusals({
        {"a date function outside 0 to 4",
            [] { Exa().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); }, u"0"},
        {"a date part outside 0 to 9",
            [] { Exa5().FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"a percentage of rows",
            [] { Exa().FormatSelect(u"a", u"t", nullptr, nullptr, nullptr, nullptr, 10.0, ST_PERCENT); }, nullptr, 14},
    });
}

} // namespace EXASolutionDialectTests
