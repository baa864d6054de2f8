// The Oracle dialects' own texts, transcribed from what each is to write (no Oracle server runs
// here): the classes and their versions, literals and values, date-part texts, identifiers,
// columns and tables, row limits and samples, initial SQL, plans, orderings and isolation levels,
// date patterns, collations and the refusals.
#include "connectors/oracle/OracleDialect.h"
#include "connectors/oracle/OracleNLSSortCollations.h"
#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/OracleVersionCases.h"

#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <typeinfo>

namespace OracleDialectTests {

using namespace DialectCases;

// Pins what the three Oracle dialect classes write against expected texts spelled out in full.
// Ora, Ora10 and Ora102 hand out the shared instance of each class, and most tests gather a label,
// a call and the expected text into a table that ExpectCases runs; refusals go through
// ExpectRefusals in the same way. Where a call returns several statements, Joined turns them into
// one comparable text. The first-use test must not touch the three helpers before its threads have
// finished, because the helpers would build the instances early.
const OracleDialect &Ora()
{
    return *OracleDialect::Singleton();
}
const OracleDialect &Ora10()
{
    return *Oracle10Dialect::Singleton();
}
const OracleDialect &Ora102()
{
    return *Oracle102Dialect::Singleton();
}

// Brackets each statement so that the boundaries show: "[a][ b]" keeps the blank that opens the
// second statement, an empty list gives an empty text, and a list holding one empty statement
// would give "[]".
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += u"[" + statement + u"]";
    return joined;
}

// Varies only the character set id and leaves every other option at its default, so a difference
// in the written text can come from nothing but the id. The tests use 0 for a collation without a
// character set.
Collation WithCharset(int32_t charsetId)
{
    return Collation(TString(u"LEN"), Collation::CaseDefault, Collation::AccentDefault, Collation::SortDefault,
        Collation::PunctDefault, charsetId);
}

// The aggregation numbers that all three classes support. 10 and 13 are missing on purpose: the
// version test adds them for the classes with regular expressions.
const std::set<int> kAggregations{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28,
    29, 30, 31, 32, 33, 39, 41, 42, 43, 44};

// Runs in a process of its own (CASE_PROCESS_SUITES), so that the threads meet in the first call of
// each class: every class is built once, and its threads share the one instance.
TEST(OracleDialectFirstUse, SixtyFourThreadsAtOnceShareOneInstancePerClass)
{
    // Guards the flag that holds the threads back until all of them have been started.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // One slot per thread, sized before the first thread starts, so the vector never reallocates.
    // Each thread writes only its own element and the reads come after the joins, so the slots
    // need no lock.
    std::vector<const OracleDialect *> seen(64, nullptr);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < seen.size(); ++index) {
        // The index is captured by value because the loop goes on changing it; everything else is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, index] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate lets a thread that arrives after the notification pass straight
                // through, and sends one that wakes up early back to waiting.
                opened.wait(lock, [&] { return open; });
            }
            // Spreads 64 threads over three classes: indexes 0, 3, ... 63 make 22 threads for the
            // first case, and the other two get 21 each.
            switch (index % 3) {
            case 0:
                seen[index] = Oracle102Dialect::Singleton();
                break;
            case 1:
                seen[index] = Oracle10Dialect::Singleton();
                break;
            default:
                seen[index] = OracleDialect::Singleton();
                break;
            }
        });
    }
    {
        // The flag changes under the mutex. Otherwise a thread could read false, miss the
        // notification before it falls asleep and never wake up.
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    opened.notify_all();
    for (std::thread &thread : threads)
        thread.join();
    // The order mirrors the switch above, so index % 3 picks the matching class. This is the first
    // use of the helpers here, after every thread has finished.
    const OracleDialect *const expected[] = {&Ora102(), &Ora10(), &Ora()};
    for (size_t index = 0; index < seen.size(); ++index)
        EXPECT_EQ(seen[index], expected[index % 3]) << index;
    // Three distinct addresses among 64 entries: the classes do not hand out one another's
    // instance.
    EXPECT_EQ(std::set<const OracleDialect *>(seen.begin(), seen.end()).size(), 3u);
}

// The three classes report the same class name and identifier limit, and are told apart by their
// version, their C++ type and the aggregations that go with regular expressions.
TEST(OracleDialect, EachVersionIsOneInstanceOfItsOwn)
{
    struct Version
    {
        const char *name;
        const OracleDialect *dialect;
        VersionNumber version;
        bool regularExpressions;
    };
    const Version versions[] = {
        {"8i", &Ora(), VersionNumber(8, 1), false},
        {"10g", &Ora10(), VersionNumber(10, 0), true},
        {"10.2", &Ora102(), VersionNumber(10, 2), true},
    };
    for (const Version &version : versions) {
        SCOPED_TRACE(version.name);
        EXPECT_EQ(version.dialect->GetClass(), TString(OracleConstants::valueClassAttr));
        EXPECT_EQ(version.dialect->GetVersion().GetNumbers(), version.version.GetNumbers());
        EXPECT_EQ(version.dialect->GetMaxIdentifierLength(), 30);
        // A copy for each version, so the two added numbers do not carry over into the next row.
        std::set<int> aggregations = kAggregations;
        if (version.regularExpressions)
            aggregations.insert({10, 13});
        EXPECT_EQ(version.dialect->GetSupportedAggTypes(), aggregations);
    }
    EXPECT_NE(&Ora(), &Ora10());
    EXPECT_NE(&Ora10(), &Ora102());
    // typeid of a reference to a polymorphic object gives the type of the object itself, so this
    // catches a class that returns its parent's instance although the helpers all return the same
    // reference type.
    EXPECT_EQ(typeid(Ora()), typeid(OracleDialect));
    EXPECT_EQ(typeid(Ora10()), typeid(Oracle10Dialect));
    EXPECT_EQ(typeid(Ora102()), typeid(Oracle102Dialect));
    EXPECT_EQ(OracleConstants::sVersion8i, VersionNumber(8, 1));
}

// The thresholds of the connection's choice: equal to 10g is still OracleDialect, equal to 10.2
// already Oracle102Dialect.
TEST(OracleDialect, TheVersionThresholdsPutEachReleaseInItsClass)
{
    for (const OracleVersionCases::Case &versionCase : OracleVersionCases::Cases()) {
        SCOPED_TRACE(versionCase.name);
        const VersionNumber &version = versionCase.version;
        // The higher threshold has to be asked first: a version at or above 10.2 also lies above
        // 10g and would otherwise end up with Ora10.
        const OracleDialect *byThresholds = version >= OracleConstants::sVersion102 ? &Ora102()
            : !(version > OracleConstants::sVersion10g)                             ? &Ora()
                                                                                    : &Ora10();
        EXPECT_EQ(byThresholds, versionCase.dialect());
    }
}

// Three characters count as apostrophes, the ASCII one, U+02BC and U+FF07, and each is written as
// two ASCII apostrophes. So U+FF07 followed by x gives an opening quote, the pair, x and a closing
// quote. U+2019 is left as it is, and a backslash does not escape an apostrophe after it, which is
// still doubled.
TEST(OracleDialect, StringLiteralsDoubleEveryKindOfApostrophe)
{
    const TString megabyte(size_t(1) << 20, u'q');
    ExpectCases({
        {"O'Brien", [] { return Ora().QuoteStringLiteral(TString(u"O'Brien")); }, u"'O''Brien'"},
        {"the modifier letter apostrophe", [] { return Ora10().QuoteStringLiteral(TString(u"it\u02BCs")); },
            u"'it''s'"},
        {"the fullwidth apostrophe", [] { return Ora102().QuoteStringLiteral(TString(u"\uFF07x")); }, u"'''x'"},
        {"the right single quotation mark stays", [] { return Ora().QuoteStringLiteral(TString(u"it\u2019s")); },
            u"'it\u2019s'"},
        {"empty", [] { return Ora().QuoteStringLiteral(TString()); }, u"''"},
        {"a lone surrogate is copied", [] { return Ora().QuoteStringLiteral(TString(u"a\xD800z")); }, u"'a\xD800z'"},
        {"a backslash is an ordinary character", [] { return Ora().QuoteStringLiteral(TString(u"a\\'")); }, u"'a\\'''"},
        {"the canary's end of literal", [] { return Ora().QuoteStringLiteral(TString(u"'); DROP TABLE canary; --")); },
            u"'''); DROP TABLE canary; --'"},
        {"a hostile name", [] { return Ora().QuoteStringLiteral(TString(kHostileName)); }, u"'x\"]; DROP TABLE t; --'"},
    });
    // With nothing to double, the literal grows by exactly its two quotes: 1,048,576 characters
    // become 1,048,578.
    const TString literal = Ora().QuoteStringLiteral(megabyte);
    EXPECT_EQ(literal.size(), megabyte.size() + 2);
    EXPECT_EQ(literal, u"'" + megabyte + u"'");
}

TEST(OracleDialect, ValuesAreWrittenAsOracleLiterals)
{
    // A decimal is padded to its scale: 12.5 with scale 2 is written as 12.50.
    DataValue decimal;
    decimal.SetDecimal(12.5, 10, 2);
    // A date-time with a fraction needs TO_TIMESTAMP with six digits, so 0.25 s becomes .250000
    // and even one microsecond is kept; without a fraction TO_DATE is enough. Text gets the
    // national prefix N unless its character set id is 1, so a collation without a character set
    // gets it too. NaN has no literal and is written as NULL.
    ExpectCases({
        {"date", [] { return Ora().FormatDataValue(DataValue(DateTime(2020, 1, 31), DT_DATE)); },
            u"TO_DATE('2020-01-31', 'YYYY-MM-DD')"},
        {"date-time on the second", [] { return Ora10().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7))); },
            u"TO_DATE('2024-02-29 13:45:07', 'YYYY-MM-DD HH24:MI:SS')"},
        {"date-time with milliseconds",
            [] { return Ora102().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.25))); },
            u"TO_TIMESTAMP('2024-02-29 13:45:07.250000', 'YYYY-MM-DD HH24:MI:SS.FF')"},
        {"one microsecond is above the accuracy",
            [] { return Ora().FormatDataValue(DataValue(DateTime(1900, 1, 1, 0, 0, 0, 1e-6))); },
            u"TO_TIMESTAMP('1900-01-01 00:00:00.000001', 'YYYY-MM-DD HH24:MI:SS.FF')"},
        {"text of character set 1", [] { return Ora().FormatDataValue(DataValue(WithCharset(1), TString(u"it's"))); },
            u"'it''s'"},
        {"text of no character set is national",
            [] { return Ora().FormatDataValue(DataValue(Collation(), TString(u"\u00e9t\u00e9"))); },
            u"N'\u00e9t\u00e9'"},
        {"text of character set 2", [] { return Ora10().FormatDataValue(DataValue(WithCharset(2), TString(u"a"))); },
            u"N'a'"},
        {"integer", [] { return Ora().FormatDataValue(DataValue(std::numeric_limits<int64_t>::min())); },
            u"-9223372036854775808"},
        {"decimal", [&] { return Ora().FormatDataValue(decimal); }, u"12.50"},
        {"NaN", [] { return Ora().FormatDataValue(DataValue(std::nan(""))); }, u"NULL"},
        {"NULL text", [] { return Ora().FormatDataValue(DataValue::MakeNull(DT_STRING)); }, u"NULL"},
        {"NULL date", [] { return Ora().FormatDataValue(DataValue::MakeNull(DT_DATE)); }, u"NULL"},
    });
}

TEST(OracleDialect, DatePartTextsByFunctionAndClass)
{
    struct Row
    {
        Expression::DateFunction function;
        const OracleDialect &(*dialect)();
        // Indexed by the numeric value of the date part. A row with too few texts would still
        // compile and leave null pointers at its end, so a new date part needs a text in every
        // row.
        const char16_t *texts[Expression::kDatePartCount];
    };
    // Truncation is where the classes part ways: for hour and minute, Ora and Ora10 write the
    // whole model from the year down, while Ora102 writes HH24 and MI alone. For seconds all three
    // write the whole model. The other functions are sampled on one class each.
    const Row rows[] = {
        {Expression::DATENAME, &Ora102,
            {u"YYYY", u"Q", u"Month", u"FMDDD", u"FMDD", u"FMDay", u"WW", u"FMHH24", u"FMMI", u"FMSS"}},
        {Expression::DATEPART, &Ora, {u"YYYY", u"Q", u"MM", u"DDD", u"DD", u"D", u"WW", u"HH24", u"MI", u"SS"}},
        {Expression::DATEADD, &Ora10,
            {u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"}},
        {Expression::DATEDIFF, &Ora102,
            {u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"}},
        {Expression::DATETRUNC, &Ora,
            {u"YEAR", u"Q", u"MONTH", u"DD", u"DD", u"DD", u"IW", u"YYYY-MM-DD HH24", u"YYYY-MM-DD HH24:MI",
                u"YYYY-MM-DD HH24:MI:SS"}},
        {Expression::DATETRUNC, &Ora10,
            {u"YEAR", u"Q", u"MONTH", u"DD", u"DD", u"DD", u"IW", u"YYYY-MM-DD HH24", u"YYYY-MM-DD HH24:MI",
                u"YYYY-MM-DD HH24:MI:SS"}},
        {Expression::DATETRUNC, &Ora102,
            {u"YEAR", u"Q", u"MONTH", u"DD", u"DD", u"DD", u"IW", u"HH24", u"MI", u"YYYY-MM-DD HH24:MI:SS"}},
    };
    std::vector<Case> cases;
    for (const Row &row : rows) {
        for (size_t part = 0; part < Expression::kDatePartCount; ++part) {
            const auto datePart = static_cast<Expression::DatePart>(part);
            // Holds the row by reference, which is valid because the table lives until ExpectCases
            // has run, and the date part by value because it changes with each turn.
            cases.push_back({"date part",
                [&row, datePart] { return row.dialect().FormatDatepart(row.function, datePart); }, row.texts[part]});
        }
    }
    // Both ends of the week are pinned: Sunday is 0 and Saturday 6, so the offset counts from
    // Sunday.
    cases.push_back({"start of week Sunday", [] { return Ora().FormatStartOfWeek(Expression::DSW_SUNDAY); }, u"0"});
    cases.push_back(
        {"start of week Saturday", [] { return Ora102().FormatStartOfWeek(Expression::DSW_SATURDAY); }, u"6"});
    ExpectCases(cases);
}

// The cut takes characters from the middle and keeps a tail that starts at '_'. With a limit of
// 25, "#T", forty x and "_012a" shrink to 2 + 18 + 5 characters. A lost tail could make two
// different names equal.
TEST(OracleDialect, IdentifiersAreCutToThirtyAndNamesWithoutANumberLeaveRoomForOne)
{
    const TString x40(40, u'x');
    struct Mangled
    {
        const char *name;
        TString identifier;
        const char16_t *expected;
        // Checked on top of the exact text, so that a mistyped expectation longer than the limit
        // fails as well.
        size_t limit;
    };
    // A name starting with #T or #t keeps the limit of 30 when it ends in '_' and a short number,
    // with or without an 'a', such as _12a or _5. A leading 0, four digits, a final 'b', an empty
    // tail or no '_' bring the limit of 25. Other names are cut at their end. A surrogate pair is
    // dropped whole: 29 letters plus half a pair would fill 30, so only the 29 letters stay.
    const Mangled mangled[] = {
        {"#Tx_12a keeps its name", TString(u"#Tx_12a"), u"#Tx_12a", 30},
        {"a number keeps the limit 30", u"#T" + x40 + u"_12a", u"#Txxxxxxxxxxxxxxxxxxxxxxxx_12a", 30},
        {"a number led by 0 gets 25", u"#T" + x40 + u"_012a", u"#Txxxxxxxxxxxxxxxxxx_012a", 25},
        {"four digits get 25", u"#T" + x40 + u"_1000a", u"#Txxxxxxxxxxxxxxxxx_1000a", 25},
        {"a number ending in b gets 25", u"#T" + x40 + u"_12b", u"#Txxxxxxxxxxxxxxxxxxx_12b", 25},
        {"no '_' gets 25", u"#Tx" + x40, u"#Txxxxxxxxxxxxxxxxxxxxxxx", 25},
        {"an empty tail gets 25", u"#Tx" + x40 + u"_", u"#Txxxxxxxxxxxxxxxxxxxxxx_", 25},
        {"a lower-case #t keeps 30", u"#tx" + x40 + u"_5", u"#txxxxxxxxxxxxxxxxxxxxxxxxxx_5", 30},
        {"#Tx, #Tx_ and #tx_5 are short", TString(u"#Tx"), u"#Tx", 25},
        {"a double quote becomes '_'", TString(u"a\"b"), u"a_b", 30},
        {"a double quote after cutting", u"q\"" + x40, u"q_xxxxxxxxxxxxxxxxxxxxxxxxxxxx", 30},
        {"a hostile name", TString(kHostileName), u"x_]; DROP TABLE t; --", 30},
        {"exactly 30 stay", TString(30, u'k'), u"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", 30},
        {"a surrogate pair is not split", TString(29, u'a') + u"\U0001F600bbbbb", u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 30},
    };
    for (const Mangled &mangle : mangled) {
        SCOPED_TRACE(mangle.name);
        // The same table must hold for the oldest and the newest class.
        for (const OracleDialect *dialect : {&Ora(), &Ora102()}) {
            const TString result = dialect->MangleIdentifier(mangle.identifier);
            EXPECT_EQ(result.toUtf8(), TString(mangle.expected).toUtf8());
            EXPECT_LE(result.size(), mangle.limit);
        }
    }
    EXPECT_EQ(Ora().MangleIdentifier(TString(u"#Tx_")), TString(u"#Tx_"));
    EXPECT_EQ(Ora().MangleIdentifier(TString(u"#tx_5")), TString(u"#tx_5"));
}

TEST(OracleDialect, ColumnsTablesAndProcedures)
{
    // Adds to Column the properties that matter for Oracle types. By default there is no length,
    // the width varies and nulls are allowed, so NOT NULL appears only where the last argument is
    // false.
    auto column = [](const char16_t *name, DataType type, int32_t storage, std::optional<uint64_t> length = {},
                      bool fixed = false, bool nullable = true) {
        SQL::ColumnDefinition definition = Column(name, type, storage);
        definition.length = length;
        definition.fixedLength = fixed;
        definition.nullable = nullable;
        return definition;
    };
    struct Typed
    {
        const char *name;
        SQL::ColumnDefinition column;
        const char16_t *expected;
    };
    // Precision and scale are set by hand, since the lambda above has no parameters for them.
    SQL::ColumnDefinition decimal = column(u"m", DT_REAL, 131);
    decimal.precision = 10;
    decimal.scale = 2;
    // The storage number can outweigh the value type: a date-time stored as 133 becomes DATE, and
    // a date stored as 7 or 135 becomes TIMESTAMP. Signed and unsigned integers of one width share
    // a type. Strings without a length get 255, whether fixed or varying.
    const Typed typed[] = {
        {"a wide string of 40", column(u"w", DT_STRING, 130, 40), u"\"w\" NVARCHAR2(40)"},
        {"a fixed narrow string without a length", column(u"c", DT_STRING, 129, {}, true), u"\"c\" CHAR(255)"},
        {"a fixed wide string", column(u"f", DT_STRING, 130, 3, true), u"\"f\" NCHAR(3)"},
        {"a narrow string", column(u"v", DT_STRING, 129, 10), u"\"v\" VARCHAR2(10)"},
        {"a wide string without a length", column(u"v", DT_STRING, 0), u"\"v\" NVARCHAR2(255)"},
        {"a NOT NULL 64-bit integer", column(u"n", DT_INTEGER, 20, {}, false, false), u"\"n\" NUMBER(19) NOT NULL"},
        {"16-bit", column(u"i", DT_INTEGER, 2), u"\"i\" NUMBER(5)"},
        {"unsigned 16-bit", column(u"i", DT_INTEGER, 18), u"\"i\" NUMBER(5)"},
        {"32-bit", column(u"i", DT_INTEGER, 3), u"\"i\" NUMBER(10)"},
        {"unsigned 32-bit", column(u"i", DT_INTEGER, 19), u"\"i\" NUMBER(10)"},
        {"8-bit", column(u"i", DT_INTEGER, 16), u"\"i\" NUMBER(3)"},
        {"unsigned 8-bit", column(u"i", DT_INTEGER, 17), u"\"i\" NUMBER(3)"},
        {"a date-time stored as a date", column(u"t", DT_DATETIME, 133), u"\"t\" DATE"},
        {"a date-time", column(u"t", DT_DATETIME, 135), u"\"t\" TIMESTAMP"},
        {"a boolean", column(u"b", DT_BOOLEAN, 11, {}, false, false), u"\"b\" NUMBER(2) NOT NULL"},
        {"a date stored as an automation date", column(u"d", DT_DATE, 7), u"\"d\" TIMESTAMP"},
        {"a date stored as a timestamp", column(u"d", DT_DATE, 135), u"\"d\" TIMESTAMP"},
        {"a date", column(u"d", DT_DATE, 133), u"\"d\" DATE"},
        {"a real as the base writes it", column(u"r", DT_REAL, 5), u"\"r\" DOUBLE PRECISION"},
        {"a decimal as the base writes it", decimal, u"\"m\" DECIMAL(10,2)"},
        {"a hostile column name", column(kHostileName, DT_INTEGER, 3), u"\"x\"\"]; DROP TABLE t; --\" NUMBER(10)"},
    };
    std::vector<Case> cases;
    for (const Typed &entry : typed)
        cases.push_back({entry.name, [&entry] { return Ora().FormatColumnDefinition(entry.column); }, entry.expected});

    const std::vector<SQL::ColumnDefinition> two{column(u"i", DT_INTEGER, 20), column(u"s", DT_STRING, 130)};
    const QualifiedName table({TString(u"s"), TString(u"t")});
    // Each part of a qualified name is quoted on its own. A double quote inside a part is doubled,
    // while a back quote means nothing to Oracle and passes through.
    const QualifiedName hostile({TString(kHostileBackQuoteName), TString(kHostileName)});
    // FormatDropTable writes the table text as it receives it, as the case with a bare t shows, so
    // the caller has to quote the name first.
    const TString quotedHostile = Ora().QuoteIdentifier(TString(kHostileName));
    // The procedure call passes arguments by position, so the names in these pairs do not show up
    // in the expected text, not even the one holding a quote.
    const std::vector<std::pair<TString, DataValue>> arguments{
        {TString(u"a"), DataValue(int64_t(1))}, {TString(kHostileName), DataValue(Collation(), TString(u"it's"))}};
    // A table created with ON COMMIT PRESERVE ROWS keeps its rows for the session, and Oracle
    // refuses to drop a temporary table that is still in use that way. This is why TRUNCATE has to
    // come before DROP. PURGE is added from 10g on, the release that brought the recycle bin.
    cases.insert(cases.end(),
        {
            {"a table", [&] { return Joined(Ora().FormatCreateTable(table, false, false, two)); },
                u"[CREATE TABLE \"s\".\"t\" (\n\t\"i\" NUMBER(19),\n\t\"s\" NVARCHAR2(255)\n\t)]"},
            {"a temporary table keeps its rows over a commit",
                [&] { return Joined(Ora10().FormatCreateTable(table, true, false, {two[0]})); },
                u"[CREATE GLOBAL TEMPORARY TABLE \"s\".\"t\" (\n\t\"i\" NUMBER(19)\n\t) ON COMMIT PRESERVE ROWS]"},
            {"the second flag plays no part",
                [&] { return Joined(Ora102().FormatCreateTable(table, true, true, {two[0]})); },
                u"[CREATE GLOBAL TEMPORARY TABLE \"s\".\"t\" (\n\t\"i\" NUMBER(19)\n\t) ON COMMIT PRESERVE ROWS]"},
            {"a table of hostile names",
                [&] {
                    return Joined(Ora().FormatCreateTable(hostile, true, false, {column(kHostileName, DT_DATE, 133)}));
                },
                u"[CREATE GLOBAL TEMPORARY TABLE \"x`]; DROP TABLE t; --\".\"x\"\"]; DROP TABLE t; --\" (\n\t\"x\"\"]; "
                u"DROP TABLE t; --\" DATE\n\t) ON COMMIT PRESERVE ROWS]"},
            {"8i drops after truncating", [] { return Joined(Ora().FormatDropTable(TString(u"t"))); },
                u"[TRUNCATE TABLE t][DROP TABLE t]"},
            {"10g drops past the recycle bin", [] { return Joined(Ora10().FormatDropTable(TString(u"t"))); },
                u"[TRUNCATE TABLE t][DROP TABLE t PURGE]"},
            {"10.2 too", [] { return Joined(Ora102().FormatDropTable(TString(u"\"t\""))); },
                u"[TRUNCATE TABLE \"t\"][DROP TABLE \"t\" PURGE]"},
            {"a hostile table, quoted by the dialect", [&] { return Joined(Ora().FormatDropTable(quotedHostile)); },
                u"[TRUNCATE TABLE \"x\"\"]; DROP TABLE t; --\"][DROP TABLE \"x\"\"]; DROP TABLE t; --\"]"},
            {"a table function",
                [] {
                    return Ora().FormatStoredProcCall(
                        QualifiedName({TString(u"pkg"), TString(u"fn")}), TString(u"1, 'a'"));
                },
                u"select * from table( \"pkg\".\"fn\"( 1, 'a' ) )"},
            {"a hostile procedure", [&] { return Ora10().FormatStoredProcCall(hostile, TString(u"%1")); },
                u"select * from table( \"x`]; DROP TABLE t; --\".\"x\"\"]; DROP TABLE t; --\"( %1 ) )"},
            {"the arguments by position", [&] { return Ora().FormatStoredProcArgList(arguments); }, u"1, N'it''s'"},
            {"no arguments", [] { return Ora().FormatStoredProcArgList({}); }, u""},
        });
    ExpectCases(cases);
}

// Oracle numbers rows with ROWNUM before it sorts them, so a limit next to ORDER BY would pick
// arbitrary rows. The ordered query therefore becomes a subquery and the limit goes outside it. A
// random sample of rows needs one more level, which reorders the result by dbms_random.value()
// before counting.
TEST(OracleDialect, SelectIntoLimitsAndSamplesByRownum)
{
    // Keeps the query fixed, with a condition and an ordering but no grouping, so that only limit,
    // units and target vary. A null target yields the bare SELECT without CREATE TABLE.
    auto into = [](const OracleDialect &dialect, double top, SortUnits units, const char16_t *target) {
        return Joined(dialect.FormatSelectInto(
            u"a, b", {TString(u"a"), TString(u"b")}, u"\"t\"", u"a > 1", nullptr, nullptr, u"a", top, units, target));
    };
    const TString hostileTarget = Ora().QuoteIdentifier(TString(kHostileName));
    // Row limits are cut, not rounded: 7.9 gives 7. A percentage sample compares a hash bucket
    // with a whole number, so buckets and percentage are doubled until the percentage is whole:
    // 12.5 of 100 becomes 25 of 200. For 0.1 that never happens, and doubling ends once the bucket
    // count passes 2^30: 100 * 2^24 is 1677721600, and 1677721.6 is cut to 1677721.
    ExpectCases({
        {"every clause, no limit",
            [] {
                // -1.0 is the mark for no limit, so the query is not wrapped. A limit of 0 is a
                // real one and ends in ROWNUM <= 0.
                return Joined(Ora().FormatSelectInto(
                    u"a, b", {}, u"\"t\"", u"a > 1", u"a, b", u"COUNT(*) > 1", u"a", -1.0, ST_RECORDS, u"\"T\""));
            },
            u"[CREATE GLOBAL TEMPORARY TABLE \"T\" ON COMMIT PRESERVE ROWS AS\nSELECT a, b\nFROM \"t\"\nWHERE a > 1\n"
            u"GROUP BY a, b\nHAVING COUNT(*) > 1\nORDER BY a]"},
        {"no target, no limit",
            [] {
                // Without a limit the units play no part, and null clauses leave out their
                // keywords altogether.
                return Joined(Ora().FormatSelectInto(
                    u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_SAMPLE_PERCENT, nullptr));
            },
            u"[SELECT a\nFROM \"t\"]"},
        {"7.9 rows", [&] { return into(Ora(), 7.9, ST_RECORDS, u"\"T\""); },
            u"[CREATE GLOBAL TEMPORARY TABLE \"T\" ON COMMIT PRESERVE ROWS AS\nSELECT *\nFROM (SELECT a, b\nFROM \"t\"\n"
            u"WHERE a > 1\nORDER BY a)\nWHERE ROWNUM <= 7]"},
        {"no rows", [&] { return into(Ora10(), 0, ST_RECORDS, u"\"T\""); },
            u"[CREATE GLOBAL TEMPORARY TABLE \"T\" ON COMMIT PRESERVE ROWS AS\nSELECT *\nFROM (SELECT a, b\nFROM \"t\"\n"
            u"WHERE a > 1\nORDER BY a)\nWHERE ROWNUM <= 0]"},
        {"a query limit, no target", [&] { return into(Ora102(), 3, ST_QUERY_LIMIT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a)\nWHERE ROWNUM <= 3]"},
        {"7.9 rows at random", [&] { return into(Ora(), 7.9, ST_SAMPLE_RECORDS, u"\"T\""); },
            u"[CREATE GLOBAL TEMPORARY TABLE \"T\" ON COMMIT PRESERVE ROWS AS\nSELECT *\nFROM (SELECT *\nFROM (SELECT "
            u"a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a)\nORDER BY dbms_random.value())\nWHERE ROWNUM <= 7]"},
        {"12.5 percent at random", [&] { return into(Ora(), 12.5, ST_SAMPLE_PERCENT, u"\"T\""); },
            u"[CREATE GLOBAL TEMPORARY TABLE \"T\" ON COMMIT PRESERVE ROWS AS\nSELECT *\nFROM (SELECT a, b\nFROM \"t\"\n"
            u"WHERE a > 1\nORDER BY a)\nWHERE ORA_HASH(SYS_GUID(),200,ROWNUM) < 25]"},
        {"10 percent at random", [&] { return into(Ora10(), 10, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a)\nWHERE ORA_HASH(SYS_GUID(),100,ROWNUM) < "
            u"10]"},
        {"0.1 percent stops doubling at 2^30", [&] { return into(Ora102(), 0.1, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a)\nWHERE "
            u"ORA_HASH(SYS_GUID(),1677721600,ROWNUM) < 1677721]"},
        {"10.5 percent of the first rows", [&] { return into(Ora(), 10.5, ST_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a)\nWHERE ROWNUM <= (10.5 * (SELECT "
            u"COUNT(*)\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a)) / 100)]"},
        {"a hostile target, quoted by the dialect",
            [&] {
                // The target goes into the text as given, so it must arrive quoted. The pointer
                // comes from a local string that outlives the call.
                return Joined(Ora().FormatSelectInto(
                    u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, hostileTarget.c_str()));
            },
            u"[CREATE GLOBAL TEMPORARY TABLE \"x\"\"]; DROP TABLE t; --\" ON COMMIT PRESERVE ROWS AS\nSELECT a\n"
            u"FROM \"t\"]"},
    });
}

// Splitting has to follow Oracle's lexical rules. A ';' inside a literal, a quoted name or a
// comment separates nothing, and a quote inside a line comment opens no literal.
TEST(OracleDialect, InitialSQLIsSplitOnlyOutsideLiteralsNamesAndComments)
{
    struct Initial
    {
        const char *name;
        const char16_t *text;
        // The expected list in the bracketed form of Joined, so an empty text stands for no
        // statements at all.
        const char16_t *statements;
    };
    // The word begin, in either case, keeps the whole text as one statement with its final ';',
    // since the semicolons of a PL/SQL block belong to it. It must be a whole word, and '_' counts
    // as part of a word, so x_begin does not qualify. Otherwise each ';' is dropped and leading
    // blanks stay. "ALTER A;; ;\t;ALTER B; -- done" falls into six pieces, of which four hold only
    // blanks or a comment and are left out.
    const Initial initials[] = {
        {"two ALTER SESSION statements",
            u"ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD';ALTER SESSION SET NLS_SORT=GERMAN",
            u"[ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'][ALTER SESSION SET NLS_SORT=GERMAN]"},
        {"a PL/SQL block", u"begin dbms_output.put_line('a'); end;", u"[begin dbms_output.put_line('a'); end;]"},
        {"BEGIN in capitals", u"BEGIN x := 1; END;", u"[BEGIN x := 1; END;]"},
        {"Begin after a line feed", u"DECLARE n NUMBER;\nBegin n := 1; end;",
            u"[DECLARE n NUMBER;\nBegin n := 1; end;]"},
        {"no ';'", u"ALTER SESSION SET NLS_SORT=BINARY", u"[ALTER SESSION SET NLS_SORT=BINARY]"},
        {"a trailing ';'", u"ALTER SESSION SET NLS_SORT=BINARY;", u"[ALTER SESSION SET NLS_SORT=BINARY]"},
        {"a literal holding ';'", u"ALTER SESSION SET NLS_DATE_FORMAT='YYYY;MM'",
            u"[ALTER SESSION SET NLS_DATE_FORMAT='YYYY;MM']"},
        {"a literal holding ';' and a second statement",
            u"ALTER SESSION SET NLS_DATE_FORMAT='YYYY;MM'; ALTER SESSION SET NLS_LANGUAGE=AMERICAN",
            u"[ALTER SESSION SET NLS_DATE_FORMAT='YYYY;MM'][ ALTER SESSION SET NLS_LANGUAGE=AMERICAN]"},
        {"a doubled quote stays in its literal", u"SELECT 'it''s;' FROM dual; SELECT 2 FROM dual",
            u"[SELECT 'it''s;' FROM dual][ SELECT 2 FROM dual]"},
        {"a line comment holding a quote", u"-- don't split\nALTER SESSION SET A=1; ALTER SESSION SET B=2",
            u"[-- don't split\nALTER SESSION SET A=1][ ALTER SESSION SET B=2]"},
        {"a block comment holding ';'", u"/* a; b */ ALTER SESSION SET A=1", u"[/* a; b */ ALTER SESSION SET A=1]"},
        {"a quoted name holding ';'", u"CREATE TABLE \"a;b\" (x INT); DROP TABLE \"a;b\"",
            u"[CREATE TABLE \"a;b\" (x INT)][ DROP TABLE \"a;b\"]"},
        {"begin inside a longer word", u"SELECT beginning FROM t;SELECT x_begin FROM t",
            u"[SELECT beginning FROM t][SELECT x_begin FROM t]"},
        {"blank pieces and a comment alone are dropped", u"ALTER A;; ;\t;ALTER B; -- done", u"[ALTER A][ALTER B]"},
        {"an unterminated literal runs to the end", u"ALTER A; SELECT 'x;y", u"[ALTER A][ SELECT 'x;y]"},
        {"empty", u"", u""},
        {"blanks", u" \n\t ", u""},
        {"a comment alone", u"-- nothing to run", u""},
        {"semicolons alone", u";;", u""},
    };
    std::vector<Case> cases;
    for (const Initial &initial : initials) {
        cases.push_back({initial.name, [&initial] { return Joined(Ora10().FormatInitialSQL(TString(initial.text))); },
            initial.statements});
    }
    ExpectCases(cases);
}

// The first statement stores the plan and the second reads it back, so both must carry the same
// id. The id depends on the clock, so the test takes it from the first statement and checks only
// its form, 14 digits.
TEST(OracleDialect, TheExplainPlanIsStoredUnderAnIdOfTheLocalTime)
{
    const std::vector<TString> statements = Ora().FormatExplainPlan(TString(u"SELECT 1 FROM dual"));
    // Both statements are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(statements.size(), 2u);
    const TString head(u"EXPLAIN PLAN SET STATEMENT_ID = 'Plan ");
    ASSERT_TRUE(statements[0].startsWith(head)) << statements[0].toUtf8();
    const TString stamp = statements[0].mid(head.size(), 14);
    // Catches a statement too short to hold the stamp, for which the digit loop alone would pass
    // with fewer characters or none.
    EXPECT_EQ(stamp.size(), 14u);
    for (const char16_t digit : stamp)
        EXPECT_TRUE(digit >= u'0' && digit <= u'9') << stamp.toUtf8();
    const TString id = u"Plan " + stamp;
    EXPECT_EQ(statements[0], u"EXPLAIN PLAN SET STATEMENT_ID = '" + id + u"' FOR\nSELECT 1 FROM dual");
    // The id appears twice because the plan table can hold several plans whose row ids repeat.
    // START WITH picks the root of this plan, and the second condition keeps CONNECT BY from
    // attaching child rows of another plan.
    const TString tree =
        u"SELECT LPAD(' ', 2 * (level - 1)) ||\n       DECODE (level,1,NULL,level-1 || '.' || pt.position || ' ') "
        u"||\n       INITCAP(pt.operation) ||\n       DECODE(pt.options,NULL,'',' (' || INITCAP(pt.options) || ')') "
        u"plan,\n       LPAD(' ', 2 * (level - 1)) plan1,\n       DECODE(level,1,NULL,level-1 || '.' || pt.position "
        u"|| ' ') plan2,\n       INITCAP(pt.operation) plan3,\n       DECODE(pt.options,NULL,'',' (' || "
        u"INITCAP(pt.options) || ')') plan4,\n       pt.object_type,\n       pt.bytes,\n       pt.cost,\n       "
        u"pt.partition_start,\n       pt.partition_stop\nFROM   plan_table pt\nSTART WITH pt.id = 0\n  AND "
        u"pt.statement_id = '" +
        id + u"'\nCONNECT BY PRIOR pt.id = pt.parent_id\n  AND pt.statement_id = '" + id +
        u"'\nORDER SIBLINGS BY id, position";
    EXPECT_EQ(statements[1].toUtf8(), tree.toUtf8());
    EXPECT_TRUE(Ora102().FormatExplainPlan(TString(u"SELECT 2 FROM dual"))[0].startsWith(head));
}

// Nulls sort as the lowest value in both directions. Oracle's own default is the opposite, last
// when ascending and first when descending, so the clause has to be written out.
TEST(OracleDialect, OrderingsPutNullsFirstAscendingAndIsolationIsTwoLevels)
{
    // The second text is the one ordered by when it is present; the first is used only when the
    // second is empty. A direction outside the two known ones falls back to ASC without a nulls
    // clause.
    ExpectCases({
        {"ascending", [] { return Ora().FormatOrderBy(TString(u"x"), TString(u"a"), SD_ASCENDING); },
            u"a ASC NULLS FIRST"},
        {"descending by alias", [] { return Ora10().FormatOrderBy(TString(u"x"), TString(), SD_DESCENDING); },
            u"x DESC NULLS LAST"},
        {"another direction adds nothing",
            [] { return Ora102().FormatOrderBy(TString(u"x"), TString(u"a"), static_cast<SortDirection>(2)); },
            u"a ASC"},
        {"read committed", [] { return Ora().FormatSetIsolationLevel(BaseDialect::ReadCommitted); },
            u"ALTER SESSION SET ISOLATION_LEVEL = READ COMMITTED"},
        {"serializable", [] { return Ora102().FormatSetIsolationLevel(BaseDialect::Serializable); },
            u"ALTER SESSION SET ISOLATION_LEVEL = SERIALIZABLE"},
    });
}

// The result is an Oracle string literal holding a format model, so two layers of quoting apply.
// Literal words of the pattern go into double quotes inside the model, and apostrophes are doubled
// for the literal around it.
TEST(OracleDialect, DatePatternsBecomeFormatModels)
{
    // A double quote opens at the first character that needs it and then runs to the end of that
    // literal part: "/1x/" becomes /1"x/", and " at " keeps its first blank outside. A double
    // quote in the pattern is doubled within such a stretch, so a single one turns into four. Once
    // a quote is open, characters that would not open one themselves are carried along inside it,
    // as the two Latin-1 cases show.
    ExpectCases({
        {"yyyy-MM-dd", [] { return Ora().FormatICUDateFormat(TString(u"yyyy-MM-dd")); }, u"'YYYY-MM-DD'"},
        {"yy", [] { return Ora().FormatICUDateFormat(TString(u"yy")); }, u"'RR'"},
        {"h:mm a", [] { return Ora10().FormatICUDateFormat(TString(u"h:mm a")); }, u"'HH:MI AM'"},
        {"EEEE", [] { return Ora102().FormatICUDateFormat(TString(u"EEEE")); }, u"'Day'"},
        {"a quoted T", [] { return Ora().FormatICUDateFormat(TString(u"yyyy'T'HH")); }, u"'YYYY\"T\"HH24'"},
        {"blank, at, blank", [] { return Ora().FormatICUDateFormat(TString(u"d' at 'H")); }, u"'DD \"at \"HH24'"},
        {"only '-' and ':' stay unquoted", [] { return Ora().FormatICUDateFormat(TString(u"HH:mm-ss")); },
            u"'HH24:MI-SS'"},
        {"digits and '/' before a letter", [] { return Ora().FormatICUDateFormat(TString(u"d'/1x/'M")); },
            u"'DD/1\"x/\"MM'"},
        {"a double quote doubled", [] { return Ora().FormatICUDateFormat(TString(u"yyyy'\"'")); }, u"'YYYY\"\"\"\"'"},
        {"an ICU quote", [] { return Ora().FormatICUDateFormat(TString(u"h 'o''clock'")); }, u"'HH \"o''clock\"'"},
        {"a sign of Latin-1 opens a quote", [] { return Ora().FormatICUDateFormat(TString(u"d'\u00a9\u00e9'")); },
            u"'DD\"\u00a9\u00e9\"'"},
        {"a letter above 0xDB does not", [] { return Ora().FormatICUDateFormat(TString(u"d'\u00e9'")); },
            u"'DD\u00e9'"},
        {"nor does a character beyond Latin-1", [] { return Ora().FormatICUDateFormat(TString(u"d'\u4e2d'")); },
            u"'DD\u4e2d'"},
        {"the canary's end of literal",
            [] { return Ora().FormatICUDateFormat(TString(u"yyyy'''); DROP TABLE canary; --'")); },
            u"'YYYY''); \"DROP TABLE canary; --\"'"},
        {"a field with no model writes nothing", [] { return Ora().FormatICUDateFormat(TString(u"yyyy u")); },
            u"'YYYY '"},
        {"fractions", [] { return Ora().FormatICUDateFormat(TString(u"ss.SSS")); }, u"'SS.FF3'"},
    });

    // The token table, transcribed entry by entry.
    const std::pair<const char16_t *, const char16_t *> tokens[] = {{u"G", u"AD"}, {u"y", u"YYYY"}, {u"yy", u"RR"},
        {u"yyyy", u"YYYY"}, {u"u", u""}, {u"U", u"EE"}, {u"Q", u"Q"}, {u"QQ", u"Q"}, {u"QQQ", u"Q"},
        {u"QQQQ", u"Qth Quarter"}, {u"q", u"Q"}, {u"qq", u"Q"}, {u"qqq", u"Q"}, {u"qqqq", u"Qth Quarter"},
        {u"M", u"MM"}, {u"MM", u"MM"}, {u"MMM", u"MON"}, {u"MMMM", u"Month"}, {u"MMMMM", u""}, {u"L", u"MM"},
        {u"LL", u"MM"}, {u"LLL", u"Mon"}, {u"LLLL", u"Month"}, {u"LLLLL", u""}, {u"w", u"IW"}, {u"ww", u"WW"},
        {u"W", u""}, {u"d", u"DD"}, {u"dd", u"DD"}, {u"D", u"DDD"}, {u"F", u""}, {u"g", u""}, {u"E", u"Dy"},
        {u"EE", u"Dy"}, {u"EEE", u"Dy"}, {u"EEEE", u"Day"}, {u"EEEEE", u""}, {u"e", u"D"}, {u"ee", u"D"},
        {u"eee", u"Dy"}, {u"eeee", u"Day"}, {u"eeeee", u""}, {u"c", u"D"}, {u"cc", u"D"}, {u"ccc", u"Dy"},
        {u"cccc", u"Day"}, {u"ccccc", u""}, {u"a", u"AM"}, {u"h", u"HH"}, {u"hh", u"HH"}, {u"H", u"HH24"},
        {u"HH", u"HH24"}, {u"k", u""}, {u"kk", u""}, {u"K", u""}, {u"KK", u""}, {u"m", u"MI"}, {u"mm", u"MI"},
        {u"s", u"SS"}, {u"ss", u"SS"}, {u"S", u"FF1"}, {u"SS", u"FF2"}, {u"SSS", u"FF3"}, {u"SSSS", u"FF4"},
        {u"SSSSS", u"FF5"}, {u"SSSSSS", u"FF6"}, {u"A", u""}, {u"z", u"TZD"}, {u"zz", u"TZD"}, {u"zzz", u"TZD"},
        {u"zzzz", u"TZD"}, {u"Z", u"TZHTZM"}, {u"ZZ", u"TZHTZM"}, {u"ZZZ", u"TZHTZM"}, {u"ZZZZ", u""}, {u"ZZZZZ", u""},
        {u"v", u"TZR"}, {u"vvvv", u"TZR"}, {u"V", u""}, {u"VVVV", u""}};
    // Guards against an entry being lost from the table, which the loop below could not notice.
    EXPECT_EQ(std::size(tokens), 80u);
    // Each token is a complete pattern here, so a token with an empty model must give a pair of
    // apostrophes and not a refusal.
    for (const auto &[icu, model] : tokens)
        EXPECT_EQ(Ora().FormatICUDateFormat(TString(icu)), u"'" + TString(model) + u"'") << TString(icu).toUtf8();

    // A token the table lacks: the handler writes nothing and stops the walk.
    const std::unique_ptr<ICUDateFormatConverter> converter(Ora().MakeDateFormatConverter());
    // True ends the walk and false lets it go on.
    EXPECT_TRUE(converter->InspectField(TString(u"Y")));
    EXPECT_FALSE(converter->InspectField(TString(u"yy")));
    // The same converter has already inspected two fields, yet the result is a single RR, so a
    // conversion does not pick up text left over from earlier calls.
    EXPECT_EQ(converter->Convert(TString(u"yy")), TString(u"RR"));
    // An empty literal is no reason to stop the walk.
    EXPECT_FALSE(converter->InspectLiteral(TString()));
}

// The cast is chosen from the first collation: id 1 gives TO_CHAR and another id gives TO_NCHAR.
// If the first collation has no character set, or both ids are equal, the expression comes back
// unwrapped.
TEST(OracleDialect, CollationCastsAndTheServersSortOrder)
{
    ExpectCases({
        {"character set 1 to another: TO_CHAR",
            [] { return Ora().FormatCollationCast(TString(u"x"), WithCharset(1), WithCharset(2)); }, u"TO_CHAR(x)"},
        {"another to 1: TO_NCHAR",
            [] { return Ora10().FormatCollationCast(TString(u"x"), WithCharset(2), WithCharset(1)); }, u"TO_NCHAR(x)"},
        {"another to none: TO_NCHAR",
            [] { return Ora().FormatCollationCast(TString(u"x"), WithCharset(3), WithCharset(0)); }, u"TO_NCHAR(x)"},
        {"1 to none: TO_CHAR", [] { return Ora().FormatCollationCast(TString(u"x"), WithCharset(1), Collation()); },
            u"TO_CHAR(x)"},
        {"a first collation of no character set is unchanged",
            [] { return Ora102().FormatCollationCast(TString(u"x"), Collation(), WithCharset(1)); }, u"x"},
        {"the same character set is unchanged",
            [] { return Ora().FormatCollationCast(TString(u"x"), WithCharset(2), WithCharset(2)); }, u"x"},
    });

    struct Sort
    {
        const char *name;
        TString nlsSort;
        const char16_t *collation;
    };
    // Read in one pass: removing each part on its own took quadratic time.
    TString manyInsensitiveParts;
    // Makes a text of 600,000 characters that consists of insensitive parts alone and so names no
    // sort.
    for (int part = 0; part < 200000; ++part)
        manyInsensitiveParts += u"CI_";
    // The parts CI and AI may stand before or after the sort name, and the last one decides:
    // GERMAN_AI_CI ends as S2 and GERMAN_CI_AI as S1. The strength goes directly behind the
    // language, so BIG5_CI gives LZH_S2_ZHANS. Names are matched by case, an empty part spoils the
    // name, and the binary sorts take no insensitive form.
    const Sort sorts[] = {
        {"GERMAN_CI", TString(u"GERMAN_CI"), u"LDE_S2"},
        {"CI_GERMAN", TString(u"CI_GERMAN"), u"LDE_S2"},
        {"GERMAN_AI_CI", TString(u"GERMAN_AI_CI"), u"LDE_S2"},
        {"GERMAN_CI_AI", TString(u"GERMAN_CI_AI"), u"LDE_S1"},
        {"GERMAN_AI", TString(u"GERMAN_AI"), u"LDE_S1"},
        {"GERMAN", TString(u"GERMAN"), u"LDE"},
        {"BIG5_CI", TString(u"BIG5_CI"), u"LZH_S2_ZHANS"},
        {"TCHINESE_STROKE_M_AI", TString(u"TCHINESE_STROKE_M_AI"), u"LZH_S1_ZHANT"},
        {"XWEST_EUROPEAN_CI", TString(u"XWEST_EUROPEAN_CI"), u"LROOT_S2"},
        {"BINARY", TString(u"BINARY"), u"binary"},
        {"UNICODE_BINARY", TString(u"UNICODE_BINARY"), u"binary"},
        {"german in lower case", TString(u"german"), Collation::s_unknown},
        {"BINARY_CI", TString(u"BINARY_CI"), Collation::s_unknown},
        {"empty", TString(), Collation::s_unknown},
        {"'_'", TString(u"_"), Collation::s_unknown},
        {"CI_AI", TString(u"CI_AI"), Collation::s_unknown},
        {"an empty part", TString(u"GERMAN__CI"), Collation::s_unknown},
        {"a NUL", TString(u"GERMAN\0", 7), Collation::s_unknown},
        {"10,000 characters", TString(10000, u'_'), Collation::s_unknown},
        {"200,000 insensitive parts", manyInsensitiveParts, Collation::s_unknown},
    };
    for (const Sort &sort : sorts) {
        SCOPED_TRACE(sort.name);
        for (const OracleDialect *dialect : {&Ora(), &Ora102()}) {
            const Collation collation = dialect->GetCollationFromNLSSort(sort.nlsSort);
            EXPECT_EQ(collation.GetName().toUtf8(), TString(sort.collation).toUtf8());
            // Insensitivity is carried by the collation's name alone; the character set id and the
            // case option keep their defaults, for an unknown sort too.
            EXPECT_EQ(collation.GetCharsetID(), 0);
            EXPECT_EQ(collation.GetCaseOpt(), Collation::CaseDefault);
        }
    }

    // Only AMERICAN_AMERICA is translated, in any case and without its character set. Other values
    // with a '_' are returned up to the first '.', so A_B_C.D.E gives A_B_C. The two binary sorts
    // give C but are matched by case, so a lower-case binary falls through to the rule for values
    // without '_' and yields an empty text.
    ExpectCases({
        {"AMERICAN_AMERICA", [] { return Ora().GetLocaleNameFromNLS(TString(u"AMERICAN_AMERICA.WE8MSWIN1252")); },
            u"english_united states"},
        {"any case", [] { return Ora10().GetLocaleNameFromNLS(TString(u"american_America")); },
            u"english_united states"},
        {"FRENCH_FRANCE", [] { return Ora().GetLocaleNameFromNLS(TString(u"FRENCH_FRANCE")); }, u"FRENCH_FRANCE"},
        {"AMERICAN_", [] { return Ora().GetLocaleNameFromNLS(TString(u"AMERICAN_")); }, u"AMERICAN_"},
        {"_AMERICA", [] { return Ora().GetLocaleNameFromNLS(TString(u"_AMERICA")); }, u"_AMERICA"},
        {"the territory ends at its first '.'", [] { return Ora().GetLocaleNameFromNLS(TString(u"A_B_C.D.E")); },
            u"A_B_C"},
        {"BINARY", [] { return Ora().GetLocaleNameFromNLS(TString(u"BINARY")); }, u"C"},
        {"UNICODE_BINARY", [] { return Ora102().GetLocaleNameFromNLS(TString(u"UNICODE_BINARY")); }, u"C"},
        {"binary in lower case has no '_'", [] { return Ora().GetLocaleNameFromNLS(TString(u"binary")); }, u""},
        {"empty", [] { return Ora().GetLocaleNameFromNLS(TString()); }, u""},
    });
}

// The table follows its rule: 82 base sorts, each but the two binary ones with its _AI and _CI
// forms, unique and in ordinal order for the binary search.
TEST(OracleDialect, TheNLSSortTableHoldsEveryBaseSortWithItsInsensitiveForms)
{
    const std::vector<NLSSortCollation> &collations = NLSSortCollations();
    // The size follows from the rule: 80 sorts with three forms each make 240, and the two binary
    // ones add one row each.
    ASSERT_EQ(collations.size(), 242u);
    // Strictly less than, so one pass proves both the order and that no name occurs twice. A row
    // out of order could be missed by the binary search although it is in the table.
    for (size_t index = 1; index < collations.size(); ++index)
        EXPECT_LT(collations[index - 1].sortName, collations[index].sortName) << index;
    size_t bases = 0;
    for (const NLSSortCollation &row : collations) {
        // The insensitive rows are skipped because each is looked up below through its base.
        if (row.sortName.endsWith(u"_AI") || row.sortName.endsWith(u"_CI"))
            continue;
        ++bases;
        for (const char16_t *form : {u"_AI", u"_CI"}) {
            const TString insensitive = row.sortName + form;
            // Goes through the dialect and not through the table, so the search and the reading of
            // the name are checked along with the rows.
            const Collation found = Ora().GetCollationFromNLSSort(insensitive);
            if (row.collationName == u"binary") {
                EXPECT_TRUE(found.IsUnknown()) << insensitive.toUtf8();
                continue;
            }
            // AI is the weaker comparison and gets strength 1, while CI gets 2.
            const TString strength = TString(form) == u"_AI" ? TString(u"_S1") : TString(u"_S2");
            // The strength is inserted before the first '_' of the collation name, or appended if
            // there is none: LDE becomes LDE_S2, and LZH_ZHANS becomes LZH_S2_ZHANS.
            const size_t underscore = row.collationName.find(u'_');
            const TString expected = underscore == TString::npos
                ? row.collationName + strength
                : row.collationName.left(underscore) + strength + row.collationName.mid(underscore);
            EXPECT_EQ(found.GetName().toUtf8(), expected.toUtf8()) << insensitive.toUtf8();
        }
    }
    // Counted while walking, so a base that was lost together with a wrongly added form is still
    // noticed even when the total stays at 242.
    EXPECT_EQ(bases, 82u);
}

TEST(OracleDialect, RefusesWhatItCannotWrite)
{
    // An entry gives either the text of the condition that fails or a null pointer with a number.
    // Texts holding a NUL are built with an explicit length, because a plain literal would end at
    // the NUL and the call would see harmless input.
    std::vector<Refusal> refusals = {
        {"a NUL in a literal", [] { Ora().QuoteStringLiteral(TString(u"a\0b", 3)); }, nullptr, 14},
        {"a NUL in a text value", [] { Ora10().FormatDataValue(DataValue(Collation(), TString(u"\0", 1))); }, nullptr,
            14},
        {"a NUL in a name", [] { Ora().QuoteIdentifier(TString(u"a\0", 2)); }, nullptr, 14},
        {"a NUL in a date pattern's literal", [] { Ora().FormatICUDateFormat(TString(u"yyyy'\0'", 7)); }, nullptr, 14},
        {"a token the table lacks", [] { Ora().FormatICUDateFormat(TString(u"yyyy-MM-dd Y")); }, nullptr, 14},
        {"three y", [] { Ora().FormatICUDateFormat(TString(u"yyy")); }, nullptr, 14},
        {"an unterminated quote", [] { Ora102().FormatICUDateFormat(TString(u"yyyy 'at")); }, nullptr, 14},
        {"no start of week", [] { Ora().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"date function 5", [] { Ora().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); },
            u"0"},
        {"date function 5, 10.2",
            [] { Ora102().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); }, u"0"},
        {"date part 10", [] { Ora().FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"date part 10 truncated, 10.2",
            [] { Ora102().FormatDatepart(Expression::DATETRUNC, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"read uncommitted", [] { Ora().FormatSetIsolationLevel(BaseDialect::ReadUncommitted); },
            u"il == ReadCommitted || il == Serializable"},
        {"repeatable read", [] { Ora10().FormatSetIsolationLevel(BaseDialect::RepeatableRead); },
            u"il == ReadCommitted || il == Serializable"},
        {"no level", [] { Ora().FormatSetIsolationLevel(BaseDialect::Unspecified); },
            u"il == ReadCommitted || il == Serializable"},
        {"a column of no value type", [] { Ora().FormatColumnDefinition(Column(u"u", DT_UNKNOWN, 0)); }, nullptr, 14},
        {"a table without columns", [] { Ora().FormatCreateTable(QualifiedName({TString(u"t")}), false, false, {}); },
            u"!columns.empty()"},
        {"a select without a list",
            [] {
                // Only the select list is missing here; the table, the target and the limit are
                // valid, so the refusal can come from nothing else.
                Ora().FormatSelectInto(nullptr, {}, u"t", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, u"x");
            },
            u"IsClause(selectList)"},
    };
    // Row limits NaN, the infinities, -5 and 2^31 in every unit: nothing is written.
    const std::pair<double, const char16_t *> limits[] = {{std::nan(""), u"std::isfinite(top)"},
        {std::numeric_limits<double>::infinity(), u"std::isfinite(top)"},
        {-std::numeric_limits<double>::infinity(), u"std::isfinite(top)"}, {-5.0, u"top >= 0 || top == -1.0"},
        {2147483648.0, u"top fits a 32-bit integer"}};
    // Five units with five limits add 25 refusals, which shows that the limit is checked whatever
    // the unit. -1.0 is the one negative value that is accepted, so -5 must be refused, and
    // 2147483648 is one more than a signed 32-bit integer can hold.
    for (const SortUnits units : {ST_PERCENT, ST_RECORDS, ST_SAMPLE_PERCENT, ST_SAMPLE_RECORDS, ST_QUERY_LIMIT}) {
        for (const auto &[top, expression] : limits) {
            refusals.push_back({"a limit out of range",
                [top = top, units] {
                    Ora().FormatSelectInto(u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr, top, units, u"x");
                },
                expression});
        }
    }
    ExpectRefusals(refusals);
}

} // namespace OracleDialectTests
