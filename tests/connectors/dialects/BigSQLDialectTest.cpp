// The BigSQL dialect's own texts: reals with their scale or 17 significant digits, the isolation
// names the server reports, and what it keeps of DB2.
#include "connectors/db2/BigSQLDialect.h"
#include "platform/corcore/DateTime.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>

namespace BigSQLDialectTests {

using namespace DialectCases;

// Runs the dialect's writers and its isolation-name parser against tables of exact expected texts,
// one named lambda to a row. BigSQL() hands the tests the class's shared instance, so they read it
// and change nothing in it. Real() builds decimals with a chosen precision and scale for the value
// table, and the other rows make their DataValue in place. The last test covers what the dialect
// has in common with DB2, such as the 1=1 join condition and FETCH FIRST.
const BigSQLDialect &BigSQL()
{
    return *BigSQLDialect::Singleton();
}

// Goes through SetDecimal because the DataValue(double) constructor used in the other rows is
// given no precision or scale. A negative precision or scale stands for an absent one, and either
// being absent is enough to switch the writer to 17 digits: Real(3.14159, 10, 2) gives 3.14, while
// Real(3.14159, -1, 2) gives 3.1415899999999999.
TString Real(double value, int8_t precision, int8_t scale)
{
    DataValue real;
    real.SetDecimal(value, precision, scale);
    return BigSQL().FormatDataValue(real);
}

TEST(BigSQLDialect, RealsKeepTheirScaleOrSeventeenDigits)
{
    // Seventeen significant digits are enough to read any finite double back unchanged, which is
    // why 0.1 appears as 0.10000000000000001. Trailing zeros are dropped in that form, so 2.0 is
    // written 2, but a scale keeps them: -0.5 at scale 3 is -0.500. NaN and both infinities have
    // no numeral and become a typed NULL, even when a precision and scale are set.
    ExpectCases({
        {"a decimal at its scale", [] { return Real(3.14159, 10, 2); }, u"3.14"},
        {"scale 0", [] { return Real(3.14159, 10, 0); }, u"3"},
        {"rounded at its scale", [] { return Real(2.675, 10, 1); }, u"2.7"},
        {"a negative decimal", [] { return Real(-0.5, 5, 3); }, u"-0.500"},
        {"no precision: 17 digits", [] { return Real(3.14159, -1, 2); }, u"3.1415899999999999"},
        {"no scale: 17 digits", [] { return Real(0.1, 10, -1); }, u"0.10000000000000001"},
        {"neither", [] { return BigSQL().FormatDataValue(DataValue(0.1)); }, u"0.10000000000000001"},
        {"a whole real", [] { return BigSQL().FormatDataValue(DataValue(2.0)); }, u"2"},
        {"an upper-case exponent", [] { return BigSQL().FormatDataValue(DataValue(1e300)); },
            u"1.0000000000000001E+300"},
        {"a small real", [] { return BigSQL().FormatDataValue(DataValue(-2.5e-10)); }, u"-2.5000000000000002E-10"},
        {"the largest real", [] { return BigSQL().FormatDataValue(DataValue(std::numeric_limits<double>::max())); },
            u"1.7976931348623157E+308"},
        {"NaN", [] { return BigSQL().FormatDataValue(DataValue(std::nan(""))); }, u"CAST(NULL AS DOUBLE)"},
        {"infinity", [] { return Real(std::numeric_limits<double>::infinity(), 10, 2); }, u"CAST(NULL AS DOUBLE)"},
        {"minus infinity", [] { return BigSQL().FormatDataValue(DataValue(-std::numeric_limits<double>::infinity())); },
            u"CAST(NULL AS DOUBLE)"},
        {"a NULL real", [] { return BigSQL().FormatDataValue(DataValue::MakeNull(DT_REAL)); }, u"CAST(NULL AS DOUBLE)"},
        // Every other value as DB2 writes it.
        {"true", [] { return BigSQL().FormatDataValue(DataValue(true)); }, u"1"},
        {"a date", [] { return BigSQL().FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE)); },
            u"DATE('2024-02-29')"},
        {"a date-time", [] { return BigSQL().FormatDataValue(DataValue(DateTime(2024, 2, 29, 1, 2, 3))); },
            u"TIMESTAMP('2024-02-29 01:02:03')"},
        {"a string", [] { return BigSQL().FormatDataValue(DataValue(Collation(), TString(kHostileName))); },
            u"'x\"]; DROP TABLE t; --'"},
        {"an integer", [] { return BigSQL().FormatDataValue(DataValue(int64_t(42))); }, u"42"},
        {"DB2 keeps the platform's writer", [] { return DB2Dialect::Singleton()->FormatDataValue(DataValue(0.1)); },
            u"0.1E0"},
    });
}

TEST(BigSQLDialect, IsolationNamesAreReadWholeWithoutCase)
{
    struct Name
    {
        // The label goes to the failure trace and not to the parser, so it can describe inputs
        // that would be hard to read in a log, such as the one holding a NUL.
        const char *name;
        TString text;
        BaseDialect::IsolationLevel level;
    };
    // A name counts when the whole text matches in either case. Blanks are not trimmed, prefixes
    // and longer texts do not match, and whatever is unknown gives Unspecified instead of an
    // error. The NUL row passes a length of 3, because without it the text would end at the NUL
    // and equal UR.
    const Name names[] = {
        {"UR", TString(u"UR"), BaseDialect::ReadUncommitted},
        {"ur", TString(u"ur"), BaseDialect::ReadUncommitted},
        {"Cs", TString(u"Cs"), BaseDialect::ReadCommitted},
        {"RR", TString(u"RR"), BaseDialect::RepeatableRead},
        {"rR", TString(u"rR"), BaseDialect::RepeatableRead},
        {"RS, which has no level here", TString(u"RS"), BaseDialect::Unspecified},
        {"empty", TString(), BaseDialect::Unspecified},
        {"UR and a blank", TString(u"UR "), BaseDialect::Unspecified},
        {"a blank and UR", TString(u" UR"), BaseDialect::Unspecified},
        {"U alone", TString(u"U"), BaseDialect::Unspecified},
        {"URR", TString(u"URR"), BaseDialect::Unspecified},
        {"a NUL after UR", TString(u"UR\0", 3), BaseDialect::Unspecified},
        {"the long name", TString(u"UNCOMMITTED READ"), BaseDialect::Unspecified},
        {"10,000 characters", TString(10000, u'R'), BaseDialect::Unspecified},
    };
    for (const Name &name : names) {
        SCOPED_TRACE(name.name);
        // The parser is static and needs no instance, so this test leaves the singleton alone.
        EXPECT_EQ(BigSQLDialect::ParseIsolationLevel(name.text), name.level);
    }
}

TEST(BigSQLDialect, KeepsDB2sKeywordsJoinsAndStatements)
{
    // An empty join condition is replaced by 1=1, since an INNER JOIN must have an ON clause. The
    // territory row needs both parts of its key: "de" with 49 gives LDE_RDE.
    ExpectCases({
        {"DATENAME of a month", [] { return BigSQL().FormatDatepart(Expression::DATENAME, Expression::DP_MONTH); },
            u"MONTHNAME"},
        {"a join without a condition",
            [] { return BigSQL().FormatJoin(TString(u"a"), TString(u"b"), JT_INNER, TString()); },
            u"a\n  INNER JOIN b ON 1=1"},
        {"the territory", [] { return BigSQL().GetTerritoryCollation(TString(u"de"), 49).GetName(); }, u"LDE_RDE"},
        {"a row limit",
            [] {
                // With no target the rows are simply selected, so the statement of interest is the
                // first in the list. The null clauses leave no line behind, and the limit of 5
                // becomes the closing FETCH FIRST line.
                return BigSQL()
                    .FormatSelectInto(u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr, 5, ST_RECORDS, nullptr)
                    .front();
            },
            u"SELECT a\nFROM t\nFETCH FIRST 5 ROWS ONLY"},
        {"isolation", [] { return BigSQL().FormatSetIsolationLevel(BaseDialect::ReadCommitted); },
            u"SET CURRENT ISOLATION = READ COMMITTED"},
    });
}

} // namespace BigSQLDialectTests
