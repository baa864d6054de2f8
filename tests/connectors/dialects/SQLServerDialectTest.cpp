// The SQL Server dialects' statements, names and literals, class by class: one table per construct.
// No SQL Server runs here: the expected texts are the dialects' documented ones.
#include "connectors/sqlserver/SQLServerDialect.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

// Named apart, so that the helpers stay this file's own in any batch of the program's files.
namespace SQLServerDialectTest {
namespace {

using namespace DialectCases;

// This accessor and the five below hand out each class's own singleton by reference. Being free
// functions, they can be called from case lambdas that capture nothing.
const SQLServerDialect &Ss()
{
    return *SQLServerDialect::Singleton();
}
const SQLServer9Dialect &Ss9()
{
    return *SQLServer9Dialect::Singleton();
}
const SQLServer10Dialect &Ss10()
{
    return *SQLServer10Dialect::Singleton();
}
const SQLServer10Dialect_Datetime2 &Ss10Dt2()
{
    return *SQLServer10Dialect_Datetime2::Singleton();
}
const SQLServerPDWDialect &Pdw()
{
    return *SQLServerPDWDialect::Singleton();
}
const SQLServerPDWDialect_Datetime2 &PdwDt2()
{
    return *SQLServerPDWDialect_Datetime2::Singleton();
}

// Puts a line with a lone semicolon between statements, so a whole list can be compared as one
// text. An expected text without that line therefore also shows that a single statement came back;
// an empty list gives an empty text.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += (joined.empty() ? u"" : u"\n;\n") + statement;
    return joined;
}

// Works on its own copy of the column, which then gets NOT NULL after its type.
SQL::ColumnDefinition Required(SQL::ColumnDefinition column)
{
    column.nullable = false;
    return column;
}

// Checks what each class reports about itself. The class name is the same for all six, so the
// version is what differs here, and both warehouse classes report that of 2008.
TEST(SQLServerDialectCases, EachClassHasTheConnectorsNameItsVersionAndNamesOf116)
{
    // The dialect is held by its base class, so the loop asks all classes the same questions and
    // the answers depend on the object behind the pointer.
    struct Expected
    {
        const char *name;
        const SQLServerDialect *dialect;
        VersionNumber version;
    };
    const Expected classes[] = {{"2000", &Ss(), VersionNumber()}, {"2005", &Ss9(), SQLServerConstants::sVersion2005},
        {"2008", &Ss10(), SQLServerConstants::sVersion2008},
        {"2008 datetime2", &Ss10Dt2(), SQLServerConstants::sVersion2008},
        {"PDW", &Pdw(), SQLServerConstants::sVersion2008},
        {"PDW datetime2", &PdwDt2(), SQLServerConstants::sVersion2008}};
    for (const Expected &expected : classes) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(expected.dialect->GetClass(), TString(SQLServerConstants::valueClassAttr));
        EXPECT_EQ(expected.dialect->GetVersion(), expected.version);
        EXPECT_EQ(expected.dialect->GetMaxIdentifierLength(), 116);
        // 200 characters are over the limit, so the name has to be shortened, and to exactly 116
        // rather than merely below it.
        EXPECT_EQ(expected.dialect->MangleIdentifier(TString(200, u'a')).size(), 116u);
    }
    EXPECT_EQ(SQLServerDialect::Singleton(), &Ss());
    // The two dialects have different types, so their bare addresses are compared. A derived class
    // that handed out its base's singleton would fail here.
    EXPECT_NE(static_cast<const void *>(&Ss()), static_cast<const void *>(&Ss9()));
}

// The cast gives the NULL a type; value type 6 and the unknown type have none to give and stay a
// bare NULL. A date is cast to DATETIME even by the datetime2 warehouse class, whose date columns
// are DATETIME2.
TEST(SQLServerDialectCases, NullsAreCastToTheirValueTypesUpToDates)
{
    ExpectCases({
        {"integer", [] { return Ss().FormatNULL(DT_INTEGER); }, u"CAST(NULL AS BIGINT)"},
        {"real", [] { return Ss9().FormatNULL(DT_REAL); }, u"CAST(NULL AS FLOAT)"},
        {"string", [] { return Ss10().FormatNULL(DT_STRING); }, u"CAST(NULL AS NVARCHAR)"},
        {"datetime", [] { return Pdw().FormatNULL(DT_DATETIME); }, u"CAST(NULL AS DATETIME)"},
        {"boolean", [] { return Ss().FormatNULL(DT_BOOLEAN); }, u"CAST(NULL AS BIT)"},
        {"date", [] { return PdwDt2().FormatNULL(DT_DATE); }, u"CAST(NULL AS DATETIME)"},
        {"value type 6", [] { return Ss().FormatNULL(static_cast<DataType>(6)); }, u"NULL"},
        {"unknown", [] { return Ss10Dt2().FormatNULL(DT_UNKNOWN); }, u"NULL"},
    });
}

TEST(SQLServerDialectCases, DatesAreEscapedLiteralsAndOnTheWarehouseQuotedTexts)
{
    // The explicit DT_DATE makes this a date without a time; the values below are given no type
    // and are written as date-times.
    const DataValue date(DateTime(2024, 2, 29), DT_DATE);
    const DataValue onTheSecond(DateTime(2024, 2, 29, 13, 45, 7));
    // The last argument is a fraction of a second: 0.25 becomes .250 in an escaped literal and
    // .250000 on the warehouse.
    const DataValue withMilliseconds(DateTime(2024, 2, 29, 13, 45, 7, 0.25));
    // Below a millisecond: written on the second.
    const DataValue withMicroseconds(DateTime(2024, 2, 29, 13, 45, 7, 0.0004));
    // The escaped form drops a fraction that comes to no whole millisecond, while the warehouse
    // form writes six digits even when they are zeros. Text gets the N prefix in the case with a
    // character outside ASCII and goes without it in the plain one.
    ExpectCases({
        {"date", [&] { return Ss().FormatDataValue(date); }, u"{d '2024-02-29'}"},
        {"date-time on the second", [&] { return Ss9().FormatDataValue(onTheSecond); }, u"{ts '2024-02-29 13:45:07'}"},
        {"date-time with milliseconds", [&] { return Ss10().FormatDataValue(withMilliseconds); },
            u"{ts '2024-02-29 13:45:07.250'}"},
        {"date-time below a millisecond", [&] { return Ss10Dt2().FormatDataValue(withMicroseconds); },
            u"{ts '2024-02-29 13:45:07'}"},
        {"PDW date", [&] { return Pdw().FormatDataValue(date); }, u"'2024-02-29'"},
        {"PDW date-time", [&] { return Pdw().FormatDataValue(onTheSecond); }, u"'2024-02-29 13:45:07.000000'"},
        {"PDW datetime2 date-time", [&] { return PdwDt2().FormatDataValue(withMilliseconds); },
            u"'2024-02-29 13:45:07.250000'"},
        {"text keeps the T-SQL quoting",
            [] { return Ss().FormatDataValue(DataValue(GetBinaryCollation(), TString(u"O'Neil"))); }, u"'O''Neil'"},
        {"wide text on the warehouse",
            [] { return Pdw().FormatDataValue(DataValue(GetBinaryCollation(), TString(u"\u00e9"))); }, u"N'\u00e9'"},
    });
}

// The column type depends on the class: DATETIME for a date in 2000, DATE in 2008 and on the
// warehouse, and DATETIME2 for dates and date-times alike in the datetime2 classes.
TEST(SQLServerDialectCases, DateColumnsByClass)
{
    const SQL::ColumnDefinition date = Column(u"d", DT_DATE, 133);
    const SQL::ColumnDefinition datetime = Required(Column(u"t", DT_DATETIME, 135));
    // Within brackets only the closing bracket has to be doubled: x]; DROP becomes [x]]; DROP and
    // the name runs on to the last bracket. Double quotes and back-quotes stay as they are.
    ExpectCases({
        {"2000 date", [&] { return Ss().FormatColumnDefinition(date); }, u"[d] DATETIME"},
        {"2005 datetime", [&] { return Ss9().FormatColumnDefinition(datetime); }, u"[t] DATETIME NOT NULL"},
        {"2008 date", [&] { return Ss10().FormatColumnDefinition(date); }, u"[d] DATE"},
        {"2008 datetime", [&] { return Ss10().FormatColumnDefinition(datetime); }, u"[t] DATETIME NOT NULL"},
        {"2008 datetime2 date", [&] { return Ss10Dt2().FormatColumnDefinition(date); }, u"[d] DATETIME2"},
        {"2008 datetime2 datetime", [&] { return Ss10Dt2().FormatColumnDefinition(datetime); },
            u"[t] DATETIME2 NOT NULL"},
        {"PDW date", [&] { return Pdw().FormatColumnDefinition(date); }, u"[d] DATE"},
        {"PDW datetime2 date", [&] { return PdwDt2().FormatColumnDefinition(date); }, u"[d] DATETIME2"},
        {"PDW datetime2 datetime", [&] { return PdwDt2().FormatColumnDefinition(datetime); },
            u"[t] DATETIME2 NOT NULL"},
        {"2008 boolean stays T-SQL's", [] { return Ss10().FormatColumnDefinition(Column(u"b", DT_BOOLEAN, 11)); },
            u"[b] BIT"},
        {"2008 hostile date name", [] { return Ss10().FormatColumnDefinition(Column(kHostileName, DT_DATE, 133)); },
            u"[x\"]]; DROP TABLE t; --] DATE"},
        {"datetime2 hostile back-quote name",
            [] { return Ss10Dt2().FormatColumnDefinition(Column(kHostileBackQuoteName, DT_DATETIME, 135)); },
            u"[x`]]; DROP TABLE t; --] DATETIME2"},
        {"a statement in a name",
            [] { return Ss10().FormatColumnDefinition(Column(u"x]; DROP TABLE t; --", DT_DATE, 133)); },
            u"[x]]; DROP TABLE t; --] DATE"},
    });
    ExpectRefusals({
        {"NUL in a date column's name",
            [] {
                SQL::ColumnDefinition column = Column(u"", DT_DATE, 133);
                // The length is given because a text read up to its first NUL would be just "a",
                // and the case would then hold nothing to refuse.
                column.name = TString(u"a\0b", 3);
                Ss10().FormatColumnDefinition(column);
            },
            nullptr, 14},
    });
}

TEST(SQLServerDialectCases, TheWarehouseCreatesInTheUserDatabaseAndDropsPlainly)
{
    // A name of two parts shows that each part is bracketed by itself, with the dot outside the
    // brackets.
    const QualifiedName table({TString(u"dbo"), TString(kHostileName)});
    const std::vector<SQL::ColumnDefinition> columns = {Column(u"n", DT_INTEGER, 20), Column(u"d", DT_DATE, 133)};
    // FormatDropTable takes a name that is already quoted. The guarded form writes it twice:
    // inside the string for OBJECT_ID, where the apostrophe is doubled, and after DROP TABLE,
    // where it must stay single to name the same table.
    ExpectCases({
        {"PDW create", [&] { return Joined(Pdw().FormatCreateTable(table, false, false, columns)); },
            u"CREATE TABLE [dbo].[x\"]]; DROP TABLE t; --] (\n\t[n] BIGINT,\n\t[d] DATE\n\t)\nWITH (LOCATION = USER_DB)"},
        {"PDW datetime2 create",
            [&] {
                // Both flags are true here and false in the other cases, yet the text keeps the
                // same form and the same LOCATION clause.
                return Joined(PdwDt2().FormatCreateTable(
                    QualifiedName({TString(kHostileBackQuoteName)}), true, true, {Column(u"d", DT_DATE, 133)}));
            },
            u"CREATE TABLE [x`]]; DROP TABLE t; --] (\n\t[d] DATETIME2\n\t)\nWITH (LOCATION = USER_DB)"},
        {"2008 create", [&] { return Joined(Ss10().FormatCreateTable(table, false, false, columns)); },
            u"CREATE TABLE [dbo].[x\"]]; DROP TABLE t; --] (\n\t[n] BIGINT,\n\t[d] DATE\n\t)"},
        {"PDW drop", [] { return Joined(Pdw().FormatDropTable(TString(u"[dbo].[O'Neil]"))); },
            u"DROP TABLE [dbo].[O'Neil]"},
        {"PDW datetime2 drop", [] { return Joined(PdwDt2().FormatDropTable(TString(u"[t]"))); }, u"DROP TABLE [t]"},
        {"2008 drop keeps the guard", [] { return Joined(Ss10().FormatDropTable(TString(u"[O'Neil]"))); },
            u"IF OBJECT_ID('[O''Neil]') IS NOT NULL\n  DROP TABLE [O'Neil]"},
    });
}

// KILL takes a bare number that cannot be protected by quoting, so the session text itself is
// checked; a user name goes into a string literal, where doubling the apostrophes is enough. An
// empty session gives an empty text rather than a refusal, and the 2000 class writes neither
// statement.
TEST(SQLServerDialectCases, SessionsAreEndedByNumberOnlyAndUsersImpersonatedByLiteral)
{
    // In the hostile user's text the first of the three apostrophes opens the literal and the next
    // two stand for one inside it, so the DROP stays part of the name.
    ExpectCases({
        {"no session", [] { return Ss9().FormatKillSession(TString()); }, u""},
        {"session 57", [] { return Ss9().FormatKillSession(TString(u"57")); }, u"KILL 57"},
        {"session 57, PDW", [] { return Pdw().FormatKillSession(TString(u"57")); }, u"KILL 57"},
        {"2000 ends none", [] { return Ss().FormatKillSession(TString(u"57")); }, u""},
        {"user", [] { return Ss9().FormatExecuteAsUser(TString(u"ann"), TString(u"unused")); },
            u"EXECUTE AS USER = 'ann' WITH NO REVERT"},
        {"a user with a quote", [] { return Ss10().FormatExecuteAsUser(TString(u"O'Neil"), TString()); },
            u"EXECUTE AS USER = 'O''Neil' WITH NO REVERT"},
        {"a wide user", [] { return Ss10Dt2().FormatExecuteAsUser(TString(u"J\u00f6rg"), TString()); },
            u"EXECUTE AS USER = N'J\u00f6rg' WITH NO REVERT"},
        {"hostile user", [] { return PdwDt2().FormatExecuteAsUser(TString(u"'; DROP TABLE t; --"), TString()); },
            u"EXECUTE AS USER = '''; DROP TABLE t; --' WITH NO REVERT"},
        {"2000 impersonates none", [] { return Ss().FormatExecuteAsUser(TString(u"ann"), TString()); }, u""},
    });
    // Only the digits 0 to 9 may pass. U+0665 is a digit in Unicode too, so a check by character
    // class would let it through; a sign or a leading blank is refused as well.
    ExpectRefusals({
        {"a statement after the number", [] { Ss9().FormatKillSession(TString(u"57; DROP TABLE t")); }, nullptr, 14},
        {"a blank before the number", [] { Ss9().FormatKillSession(TString(u" 57")); }, nullptr, 14},
        {"a negative number", [] { Ss10().FormatKillSession(TString(u"-1")); }, nullptr, 14},
        {"a word", [] { Pdw().FormatKillSession(TString(u"all")); }, nullptr, 14},
        {"a wide digit", [] { Ss9().FormatKillSession(TString(u"\u0665")); }, nullptr, 14},
        {"NUL in a user", [] { Ss9().FormatExecuteAsUser(TString(u"a\0b", 3), TString()); }, nullptr, 14},
    });
}

TEST(SQLServerDialectCases, RandomSamplesLeaveTheOrderOutOfTheDerivedTable)
{
    // Error 1033: no ORDER BY in a derived table without TOP.
    ExpectCases({
        {"a sampled percentage",
            [] {
                // The order "a" is passed in but must not appear in the text. The divisor is 100.0
                // because 10 / 100 in integers is 0, and no row would have a random number below
                // that.
                return Ss10()
                    .FormatSelectInto(
                        u"a", {}, u"[t]", u"b > 1", nullptr, nullptr, u"a", 10, ST_SAMPLE_PERCENT, nullptr)
                    .front();
            },
            u"SELECT *\nFROM (SELECT a\nFROM [t]\nWHERE b > 1) [CorvaneSampleRecords]\n"
            u"WHERE RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047)) < (10 / 100.0)"},
        {"sampled rows",
            [] {
                // For a number of rows, the random order and TOP 3 stand in the outer SELECT, so
                // the three rows are taken from all that the inner query returns. INTO stands
                // there too, since a derived table cannot hold it.
                return Pdw()
                    .FormatSelectInto(u"a", {}, u"[t]", nullptr, nullptr, nullptr, u"a", 3, ST_SAMPLE_RECORDS, u"[s]")
                    .front();
            },
            u"SELECT TOP 3 *\nINTO [s]\nFROM (SELECT a\nFROM [t]) [CorvaneSampleRecords]\n"
            u"ORDER BY RAND(CHECKSUM(*)^(DATEPART(ms,GETDATE())*2097047))"},
    });
}

// The input is made too big for one statement: 500 rows of 100 characters are 50000 characters of
// text alone, so at least four statements are needed.
TEST(SQLServerDialectCases, InsertsAreBulkStatementsOfAtMost16384Characters)
{
    const std::vector<SQL::ColumnDefinition> columns = {Column(u"n", DT_INTEGER, 20), Column(u"s", DT_STRING, 130)};
    std::vector<RefCntPtr<Tuple>> tuples;
    const TString text(100, u'x');
    for (int64_t row = 0; row < 500; ++row)
        tuples.push_back(RefCntPtr<Tuple>(new Tuple({DataValue(row), DataValue(GetBinaryCollation(), text)})));
    // The cast gives both list entries one pointer type, without which the type of the braced list
    // could not be deduced.
    for (const SQLServerDialect *dialect : {&Ss(), static_cast<const SQLServerDialect *>(&PdwDt2())}) {
        const std::vector<TString> statements = dialect->FormatInsert(TString(u"[t]"), columns, tuples);
        // An assertion, because with a single statement the checks below would say nothing about
        // splitting.
        ASSERT_GT(statements.size(), 1u);
        size_t rows = 0;
        for (const TString &statement : statements) {
            EXPECT_LE(statement.size(), 16384u);
            // Every statement has to begin with its own INSERT INTO, so that each can run without
            // the one before it.
            EXPECT_EQ(statement.find(u"INSERT INTO [t]"), 0u);
            // Each row holds the text once, and one step past a match only 99 of its characters
            // are left, so each match counts one row.
            for (size_t at = statement.find(text); at != TString::npos; at = statement.find(text, at + 1))
                ++rows;
        }
        // Summed over all statements, so a row dropped or written twice where the list is split
        // changes the total.
        EXPECT_EQ(rows, tuples.size());
    }
    // A single short row stays within the limit and must not be split or followed by an empty
    // statement.
    const std::vector<TString> one = Ss().FormatInsert(TString(u"[t]"), columns, {tuples.front()});
    EXPECT_EQ(one.size(), 1u);
}

} // namespace
} // namespace SQLServerDialectTest
