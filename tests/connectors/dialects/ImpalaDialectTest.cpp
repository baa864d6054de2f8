// The Impala dialects: three stages on one record, and what each writes, construct by construct.
// There is no Impala server here: the texts are transcribed from what the dialects are to write.
#include "connectors/impala/ImpalaDialect.h"
#include "connectors/hive/HiveVariantDialects.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>

namespace {

using namespace DialectCases;
using Expression::Type;

// Compares the SQL that the three Impala dialects write, and the calls they refuse, with fixed
// texts. The tests first pin the one property record that all three share and its differences from
// Hive's, then go through names, literals, joins, columns, conversions and SELECT statements.
// Cases call the dialects through their singletons and hold no state of their own. Differences
// between the stages show mainly in conversions to a date; the row limit that accompanies ORDER BY
// has a select method of its own, which takes that limit as an extra argument.
const ImpalaDialect &Impala()
{
    return *ImpalaDialect::Singleton();
}

const Impala2Dialect &Impala2()
{
    return *Impala2Dialect::Singleton();
}

const Impala23Dialect &Impala23()
{
    return *Impala23Dialect::Singleton();
}

// The order is part of the contract: the next test ties positions 0, 1 and 2 to the individual
// singletons.
std::vector<const ImpalaDialect *> AllImpalaDialects()
{
    return {&Impala(), &Impala2(), &Impala23()};
}

TEST(ImpalaDialect, EachStageIsAnInstanceOfItsOwnOnTheOneImpalaRecord)
{
    const std::vector<const ImpalaDialect *> dialects = AllImpalaDialects();
    EXPECT_EQ(ImpalaDialect::Singleton(), dialects[0]);
    EXPECT_EQ(Impala2Dialect::Singleton(), dialects[1]);
    EXPECT_EQ(Impala23Dialect::Singleton(), dialects[2]);
    // The two calls must return the same address, which shows that the record is built once and
    // not copied for each caller.
    EXPECT_EQ(&ImpalaDialect::GetProperties(), &ImpalaDialect::GetProperties());
    // A different address from Hive's means that adjusting the Impala record cannot change the one
    // the Hive dialects read.
    EXPECT_NE(&ImpalaDialect::GetProperties(), &HiveDialect::GetProperties());
    for (size_t index = 0; index < dialects.size(); ++index) {
        // Adds the position to a failure message, since the expectations in the loop read the same
        // for each dialect.
        SCOPED_TRACE(index);
        // Starting after the current position compares each pair once: 0 with 1, 0 with 2, then 1
        // with 2.
        for (size_t other = index + 1; other < dialects.size(); ++other)
            EXPECT_NE(dialects[index], dialects[other]);
        // The cast makes this a comparison of base pointers, so it asks whether the two are the
        // same object, whatever their classes.
        EXPECT_NE(static_cast<const BaseDialect *>(dialects[index]), HiveDialect::Singleton());
        // The Impala dialects report Hive's class name, so the class alone does not tell the two
        // families apart.
        EXPECT_EQ(dialects[index]->GetClass().toUtf8(), TString(HiveConstants::valueClassAttr).toUtf8());
        // Each stage carries a default version number. What separates the stages is their class,
        // not a version stored in them.
        EXPECT_EQ(dialects[index]->GetVersion(), VersionNumber());
        EXPECT_TRUE(dialects[index]->GetDialectProperties() == ImpalaDialect::GetProperties());
        // Agrees with the aggregation list in the next test: 0 to 9 are ten, 14 to 24 are eleven,
        // and 41 makes 22.
        EXPECT_EQ(dialects[index]->GetSupportedAggTypes().size(), 22u);
        EXPECT_EQ(dialects[index]->GetMaxIdentifierLength(), 127);
        EXPECT_EQ(dialects[index]->GetDialectLimitations().topStyle, GenericODBC::TS_LIMIT);
    }
    // Built into its own record, Hive's stays as it was.
    EXPECT_EQ(HiveDialect::GetProperties().maxIdentifierLength, 63);
    EXPECT_EQ(HiveDialect::GetProperties().smallSetA, (std::set<int32_t>{1, 2, 3}));
}

TEST(ImpalaDialect, TheRecordIsHivesButForFourMembers)
{
    // Taken by value on purpose: the edits below change this copy, while a reference would alter
    // the record shared by the Hive dialects.
    GenericODBC::DialectProperties expected = HiveDialect::GetProperties();
    expected.maxIdentifierLength = 127; // 3
    expected.flag4 = true; // 10
    expected.supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    // Hive's set is 1, 2 and 3, so Impala's differs by the added 0.
    expected.smallSetA = {0, 1, 2, 3}; // 28
    // Comparing whole records makes this a closed list: a further member that drifts from Hive's
    // fails here even though no line names it.
    EXPECT_TRUE(ImpalaDialect::GetProperties() == expected);
    // The family's adjustment: the identifier characters replaced, member 7 cleared.
    EXPECT_EQ(ImpalaDialect::GetProperties().identifierChars.toUtf8(), "_abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_FALSE(ImpalaDialect::GetProperties().flag1);
}

TEST(ImpalaDialectCases, NamesAndLiteralsAreHivesWhateverTheyHold)
{
    // Inside back quotes the back quote alone needs care, and it is doubled; double quotes,
    // brackets and semicolons are plain characters there. In a string literal both the backslash
    // and the quote get a backslash of their own, so the input \' comes out as \\\' and the
    // literal stays open until its real end. A name that begins with an underscore gets a z in its
    // place, although the underscore is among the identifier characters.
    ExpectCases({
        {"identifier with a back quote", [] { return Impala().QuoteIdentifier(TString(u"a`b")); }, u"`a``b`"},
        {"hostile name", [] { return Impala2().QuoteIdentifier(TString(kHostileName)); }, u"`x\"]; DROP TABLE t; --`"},
        {"hostile back-quoted name", [] { return Impala23().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"`x``]; DROP TABLE t; --`"},
        {"literal ending a statement", [] { return Impala().QuoteStringLiteral(TString(u"\\'); DROP TABLE t; --")); },
            u"'\\\\\\'); DROP TABLE t; --'"},
        {"literal of a hostile name", [] { return Impala23().QuoteStringLiteral(TString(kHostileBackQuoteName)); },
            u"'x`]; DROP TABLE t; --'"},
        {"mangled name cut to 127",
            [] {
                // The 200 characters exceed both limits, so the result shows which one applies:
                // Impala's 127 and not Hive's 63.
                return TString::number(
                    static_cast<unsigned long long>(Impala().MangleIdentifier(TString(200, u'A')).size()));
            },
            u"127"},
        {"mangled name beginning with an underscore", [] { return Impala2().MangleIdentifier(TString(u"_x")); }, u"zx"},
    });
}

TEST(ImpalaDialectCases, DatesAreWrittenWithToDateAndTheRestAsHiveWritesThem)
{
    // The type is given explicitly because the same DateTime without it is written as a timestamp,
    // as the next value shows.
    const DataValue leapDay(DateTime(2024, 2, 29), DT_DATE);
    const DataValue second(DateTime(2024, 2, 29, 13, 14, 15));
    auto literal = [](const BaseDialect &dialect, const TString &text) {
        return dialect.FormatDataValue(DataValue(Collation(), text));
    };
    // A whole real keeps its point, 3. and not 3, so that it is still read as a real. Text is
    // split where it cannot be written directly: a, NUL, b becomes three pieces joined by CONCAT,
    // the middle one as hexadecimal bytes. The accented letter takes the same way with its two
    // UTF-8 bytes, c3 and a9. The NUL text is built with an explicit length of 3, because reading
    // it as a plain C string would stop after the a.
    ExpectCases({
        {"date", [&] { return Impala().FormatDataValue(leapDay); }, u"TO_DATE('2024-02-29')"},
        {"date, 2.0", [&] { return Impala2().FormatDataValue(leapDay); }, u"TO_DATE('2024-02-29')"},
        {"date, 2.3", [&] { return Impala23().FormatDataValue(leapDay); }, u"TO_DATE('2024-02-29')"},
        {"timestamp", [&] { return Impala().FormatDataValue(second); }, u"CAST('2024-02-29 13:14:15' AS TIMESTAMP)"},
        {"whole real", [] { return Impala2().FormatDataValue(DataValue(3.0)); }, u"3."},
        {"true", [] { return Impala().FormatDataValue(DataValue(true)); }, u"true"},
        {"printable text", [&] { return literal(Impala(), TString(u"O'Neil")); }, u"'O\\'Neil'"},
        {"accented letter", [&] { return literal(Impala23(), TString(u"\u00e9")); },
            u"CONCAT(CAST(UNHEX('c3a9') AS string))"},
        {"NUL", [&] { return literal(Impala(), TString(std::u16string(u"a\0b", 3))); },
            u"CONCAT('a', CAST(UNHEX('00') AS string), 'b')"},
    });
}

TEST(ImpalaDialectCases, AnInnerJoinWithoutAConditionIsACrossJoin)
{
    // The change to CROSS JOIN depends on two things together: the join is inner and its condition
    // is empty. A left outer join without a condition keeps its keyword and simply has no ON,
    // since a cross join would drop the left rows when the right side is empty.
    ExpectCases({
        {"inner join without a condition",
            [] { return Impala().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_INNER, TString()); },
            u"`a`\n  CROSS JOIN `b`"},
        {"inner join without a condition, 2.3",
            [] { return Impala23().FormatJoin(TString(u"a"), TString(u"b"), JT_INNER, TString()); },
            u"a\n  CROSS JOIN b"},
        {"inner join", [] { return Impala().FormatJoin(TString(u"a"), TString(u"b"), JT_INNER, TString(u"k = j")); },
            u"a\n  JOIN b ON k = j"},
        {"left outer join without a condition",
            [] { return Impala2().FormatJoin(TString(u"a"), TString(u"b"), JT_LEFT_OUTER, TString()); },
            u"a\n  LEFT OUTER JOIN b"},
        {"full outer join", [] { return Impala().FormatJoin(TString(u"a"), TString(u"b"), JT_FULL_OUTER, u"c"); },
            u"a\n  FULL OUTER JOIN b ON c"},
    });
}

TEST(ImpalaDialectCases, DatesAndTimestampsAreTimestampColumns)
{
    // The storage number matters as well as the type, because it picks the width: an integer of 2
    // gives SMALLINT and a real of 4 gives FLOAT.
    auto column = [](const ImpalaDialect &dialect, DataType type, int32_t storage) {
        return dialect.FormatColumnDefinition(Column(u"c", type, storage));
    };
    // Dates and timestamps end in the same column type although their storage numbers differ. For
    // an unknown type the whole definition is empty, name included, so a caller must be ready for
    // an empty text; an undefined type value is refused instead, as the last test shows.
    ExpectCases({
        {"date", [&] { return column(Impala(), DT_DATE, 133); }, u"`c` TIMESTAMP"},
        {"timestamp", [&] { return column(Impala2(), DT_DATETIME, 135); }, u"`c` TIMESTAMP"},
        {"string", [&] { return column(Impala(), DT_STRING, 130); }, u"`c` STRING"},
        {"two-byte integer", [&] { return column(Impala23(), DT_INTEGER, 2); }, u"`c` SMALLINT"},
        {"four-byte real", [&] { return column(Impala(), DT_REAL, 4); }, u"`c` FLOAT"},
        {"boolean", [&] { return column(Impala(), DT_BOOLEAN, 11); }, u"`c` BOOLEAN"},
        {"unknown type", [&] { return column(Impala(), DT_UNKNOWN, 0); }, u""},
        {"hostile name", [] { return Impala().FormatColumnDefinition(Column(kHostileBackQuoteName, DT_DATE, 133)); },
            u"`x``]; DROP TABLE t; --` TIMESTAMP"},
    });
}

TEST(ImpalaDialectCases, ConversionsByStage)
{
    // The expression is the bare letter e, so the expected texts show exactly what each conversion
    // wraps around it.
    auto convert = [](const ImpalaDialect &dialect, Type from, Type to) {
        return dialect.AddCorvaneTypeConversion(TString(u"e"), from, to);
    };
    // Conversions are nested from the inside out. A real becomes a date by casting to BIGINT,
    // since FROM_UNIXTIME takes whole seconds, then to a timestamp, then to a day. The stages part
    // at that last step: the first uses TO_DATE, while 2.0 and 2.3 use TRUNC with 'DD', which
    // leaves a timestamp at midnight. Converting a type to itself adds nothing. The last case
    // keeps '%1' as it came, which shows that inserted text is not searched for placeholders a
    // second time.
    ExpectCases({
        {"text to timestamp", [&] { return convert(Impala(), Type::Str, Type::DateTime); }, u"e"},
        {"text to date", [&] { return convert(Impala(), Type::Str, Type::Date); }, u"TO_DATE(e)"},
        {"integer to timestamp", [&] { return convert(Impala(), Type::Int, Type::DateTime); }, u"FROM_UNIXTIME(e)"},
        {"integer to date", [&] { return convert(Impala(), Type::Int, Type::Date); }, u"TO_DATE(FROM_UNIXTIME(e))"},
        {"real to timestamp", [&] { return convert(Impala(), Type::Real, Type::DateTime); },
            u"FROM_UNIXTIME(CAST((e) AS BIGINT))"},
        {"real to date", [&] { return convert(Impala(), Type::Real, Type::Date); },
            u"TO_DATE(FROM_UNIXTIME(CAST((e) AS BIGINT)))"},
        {"date to integer", [&] { return convert(Impala(), Type::Date, Type::Int); }, u"UNIX_TIMESTAMP(e)"},
        {"date to real", [&] { return convert(Impala(), Type::Date, Type::Real); },
            u"CAST(UNIX_TIMESTAMP(e) AS DOUBLE)"},
        {"date to timestamp", [&] { return convert(Impala(), Type::Date, Type::DateTime); }, u"e"},
        {"date to text", [&] { return convert(Impala(), Type::Date, Type::Str); }, u"CAST(e AS STRING)"},
        {"date to date", [&] { return convert(Impala(), Type::Date, Type::Date); }, u"e"},
        {"timestamp to integer", [&] { return convert(Impala(), Type::DateTime, Type::Int); }, u"UNIX_TIMESTAMP(e)"},
        {"timestamp to real", [&] { return convert(Impala(), Type::DateTime, Type::Real); },
            u"CAST(UNIX_TIMESTAMP(e) AS DOUBLE)"},
        {"timestamp to date", [&] { return convert(Impala(), Type::DateTime, Type::Date); }, u"TO_DATE(e)"},
        {"timestamp to text", [&] { return convert(Impala(), Type::DateTime, Type::Str); }, u"CAST(e AS STRING)"},
        {"timestamp to timestamp", [&] { return convert(Impala(), Type::DateTime, Type::DateTime); }, u"e"},
        {"text to integer, Hive's", [&] { return convert(Impala(), Type::Str, Type::Int); },
            u"CAST(CAST(e AS DOUBLE) AS BIGINT)"},
        {"boolean to text, Hive's", [&] { return convert(Impala(), Type::Bool, Type::Str); }, u"CAST(e AS STRING)"},
        {"boolean to date, the base's", [&] { return convert(Impala(), Type::Bool, Type::Date); },
            u"CAST(e AS TIMESTAMP)"},
        {"text to date, 2.0", [&] { return convert(Impala2(), Type::Str, Type::Date); }, u"TRUNC(e, 'DD')"},
        {"timestamp to date, 2.0", [&] { return convert(Impala2(), Type::DateTime, Type::Date); }, u"TRUNC(e, 'DD')"},
        {"integer to date, 2.0", [&] { return convert(Impala2(), Type::Int, Type::Date); },
            u"TRUNC(FROM_UNIXTIME(e),'DD')"},
        {"real to date, 2.3", [&] { return convert(Impala23(), Type::Real, Type::Date); },
            u"TRUNC(FROM_UNIXTIME(CAST((e) AS BIGINT)),'DD')"},
        {"text to date, 2.3", [&] { return convert(Impala23(), Type::Str, Type::Date); }, u"TRUNC(e, 'DD')"},
        {"date to date, 2.0", [&] { return convert(Impala2(), Type::Date, Type::Date); }, u"e"},
        {"date to date, 2.3", [&] { return convert(Impala23(), Type::Date, Type::Date); }, u"e"},
        {"text to timestamp, 2.0", [&] { return convert(Impala2(), Type::Str, Type::DateTime); }, u"e"},
        {"placeholder text is not read again",
            [] { return Impala2().AddCorvaneTypeConversion(TString(u"'%1'"), Type::Int, Type::Date); },
            u"TRUNC(FROM_UNIXTIME('%1'),'DD')"},
    });
}

TEST(ImpalaDialectCases, TypeNamesAndTypedNulls)
{
    // Dates and timestamps share the name TIMESTAMP, matching their columns, so typed NULLs and
    // casts agree with the column definitions. A length given with a text type changes the target
    // from STRING to VARCHAR(10). The integer part is cast to BIGINT although the integer type is
    // named INT, because the whole part of a real can exceed 32 bits.
    ExpectCases({
        {"type name of a date", [] { return Impala().FormatTypeName(Type::Date); }, u"TIMESTAMP"},
        {"type name of a timestamp", [] { return Impala2().FormatTypeName(Type::DateTime); }, u"TIMESTAMP"},
        {"type name of an integer", [] { return Impala().FormatTypeName(Type::Int); }, u"INT"},
        {"type name of a text", [] { return Impala().FormatTypeName(Type::Str); }, u"STRING"},
        {"type name of a boolean", [] { return Impala().FormatTypeName(Type::Bool); }, u"BOOLEAN"},
        {"type name of a real", [] { return Impala23().FormatTypeName(Type::Real); }, u"DOUBLE"},
        {"type name of the IN operands", [] { return Impala().FormatTypeName(Type::InSetOperand); }, u""},
        {"NULL of a date", [] { return Impala().FormatNULLExpression(Type::Date); }, u"CAST(NULL AS TIMESTAMP)"},
        {"NULL of a timestamp", [] { return Impala23().FormatNULLExpression(Type::DateTime); },
            u"CAST(NULL AS TIMESTAMP)"},
        {"NULL of an integer", [] { return Impala().FormatNULLExpression(Type::Int); }, u"CAST(NULL AS INT)"},
        {"NULL of a type without a name", [] { return Impala().FormatNULLExpression(Type::Spatial); },
            u"CAST(NULL AS )"},
        {"SQL-92 conversion", [] { return Impala().AddSQL92TypeConversion(TString(u"e"), Type::Date); },
            u"CAST(e AS TIMESTAMP)"},
        {"SQL-92 conversion to a type without a name",
            [] { return Impala2().AddSQL92TypeConversion(TString(u"e"), Type::InSetOperand); }, u"CAST(e AS )"},
        {"SQL-92 conversion to a string of a length",
            [] { return Impala().AddSQL92TypeConversion(TString(u"e"), Type::Str, 10); }, u"CAST(e AS VARCHAR(10))"},
        {"integer part, Hive's", [] { return Impala().FormatIntegerPart(TString(u"x")); }, u"CAST(x AS BIGINT)"},
    });
}

TEST(ImpalaDialectCases, SelectIntoWithTheOrderByLimitOfServersBefore20)
{
    // The list holding "unused" must leave no trace: the word appears in none of the expected
    // texts. The method returns a sequence of statements, and the SELECT is its first element.
    auto select = [](const char16_t *orderBy, double top, SortUnits units, int32_t orderByLimit) {
        return Impala()
            .FormatSelectIntoWithOrderByLimit(u"a", {TString(u"unused")}, u"`t`", u"b > 1", nullptr, nullptr, orderBy,
                top, units, u"`s`", orderByLimit)
            .front();
    };
    // The target is already quoted and comes out unchanged, so the clauses below can be appended
    // to this text to form each expectation.
    const TString head(u"SELECT a\nINTO `s`\nFROM `t`\nWHERE b > 1");
    const TString ordered = head + u"\nORDER BY a";
    // Returns a temporary whose characters are passed on by pointer. It lives until the end of the
    // whole ExpectCases statement, which is as long as the table needs it.
    auto with = [](const TString &start, const char16_t *tail) { return start + tail; };
    // A top of -1.0 means that no row count was asked for, and only then is the extra limit
    // considered: it needs an ORDER BY and must be above zero. An explicit count wins over it, so
    // 25 rows give LIMIT 25 and not 1000, and a fraction is cut off, 7.9 giving 7. A percentage of
    // zero or below writes nothing, and it also suppresses the extra limit, because top is then
    // not -1.0.
    ExpectCases({
        {"ORDER BY with its limit", [&] { return select(u"a", -1.0, ST_RECORDS, 1000); },
            with(ordered, u"\nLIMIT 1000").c_str()},
        {"ORDER BY with limit 0", [&] { return select(u"a", -1.0, ST_RECORDS, 0); }, ordered.c_str()},
        {"ORDER BY with a negative limit", [&] { return select(u"a", -1.0, ST_PERCENT, -3); }, ordered.c_str()},
        {"a limit without ORDER BY", [&] { return select(nullptr, -1.0, ST_RECORDS, 1000); }, head.c_str()},
        {"25 rows at random is a plain LIMIT", [&] { return select(u"a", 25.0, ST_SAMPLE_RECORDS, 1000); },
            with(ordered, u"\nLIMIT 25").c_str()},
        {"7.9 rows", [&] { return select(nullptr, 7.9, ST_RECORDS, 1000); }, with(head, u"\nLIMIT 7").c_str()},
        {"0 percent sampled adds nothing", [&] { return select(u"a", 0.0, ST_SAMPLE_PERCENT, 1000); }, ordered.c_str()},
        {"-5 percent adds nothing", [&] { return select(nullptr, -5.0, ST_PERCENT, 1000); }, head.c_str()},
        {"every clause, a caller-quoted hostile target",
            [] {
                // The target is inserted as given, so quoting is the caller's duty; here
                // QuoteIdentifier doubles the back quote before the name goes in. With each clause
                // present, the case also fixes their order, LIMIT last.
                return Impala2()
                    .FormatSelectIntoWithOrderByLimit(u"a", {}, u"`t`", u"b", u"a", u"COUNT(*) > 1", u"a", -1.0,
                        ST_RECORDS, Impala2().QuoteIdentifier(TString(kHostileBackQuoteName)).c_str(), 5)
                    .front();
            },
            u"SELECT a\nINTO `x``]; DROP TABLE t; --`\nFROM `t`\nWHERE b\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY "
            u"a\nLIMIT 5"},
    });
}

TEST(ImpalaDialectCases, ASampleAboveAllRowsWritesNoBucketOfZero)
{
    ExpectCases({
        {"150 percent",
            [] {
                // A share above 100 percent asks for all the rows, so no sampling is written. A
                // bucket count of 100/150 would be cut to 0, which is no usable bucket. The limit
                // of 1000 stays out as well, since a top was given.
                return Impala()
                    .FormatSelectIntoWithOrderByLimit(
                        u"a", {}, u"`t`", nullptr, nullptr, nullptr, u"a", 150.0, ST_PERCENT, nullptr, 1000)
                    .front();
            },
            u"SELECT a\nFROM `t`\nORDER BY a"},
        {"150 percent sampled, Hive's select",
            [] {
                // The same share through the select without an extra limit. A null target leaves
                // out INTO, and with no order given the statement ends after FROM.
                return Impala23()
                    .FormatSelectInto(
                        u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, 150.0, ST_SAMPLE_PERCENT, nullptr)
                    .front();
            },
            u"SELECT a\nFROM `t`"},
    });
}

TEST(ImpalaDialectCases, NoShareOfRowsIsSampledWithoutTheServersTableSample)
{
    // Impala has no bucket sample; its TABLESAMPLE SYSTEM comes with 2.9, after every release the
    // classes tell apart.
    auto older = [](double top, SortUnits units) {
        return [top, units] {
            Impala().FormatSelectIntoWithOrderByLimit(
                u"a", {}, u"`t` `x`", u"b > 1", nullptr, nullptr, u"a", top, units, nullptr, 1000);
        };
    };
    auto later = [](const ImpalaDialect &dialect, double top, SortUnits units) {
        // The dialect is captured by reference, which holds because the callers pass singletons;
        // the number and the unit are copied, as their parameters do not outlive this helper.
        return [&dialect, top, units] {
            dialect.FormatSelectInto(u"a", {}, u"`t` `x`", u"b > 1", nullptr, nullptr, u"a", top, units, u"`s`");
        };
    };
    // A share is refused rather than approximated, since fewer or other rows than asked for would
    // go unnoticed. Exactly 100 percent is refused as well, unlike the 150 percent of the previous
    // test. With 1e-300 the quotient 100/top is 1e302, far beyond an integer, and the answer is
    // the same refusal.
    ExpectRefusals({
        {"10 percent before 2.0", older(10.0, ST_PERCENT), nullptr, 14},
        {"3 percent sampled before 2.0", older(3.0, ST_SAMPLE_PERCENT), nullptr, 14},
        {"100 percent before 2.0", older(100.0, ST_PERCENT), nullptr, 14},
        {"a share too small for a bucket", older(1e-300, ST_PERCENT), nullptr, 14},
        {"10 percent, 2.0", later(Impala2(), 10.0, ST_PERCENT), nullptr, 14},
        {"10 percent sampled, 2.3", later(Impala23(), 10.0, ST_SAMPLE_PERCENT), nullptr, 14},
        {"10 percent sampled of a join, 1.x",
            [] {
                // The source here is a join rather than a single table, and it is refused in the
                // same way.
                Impala().FormatSelectInto(u"a", {}, u"`a`\n  CROSS JOIN `b`", nullptr, nullptr, nullptr, nullptr, 10.0,
                    ST_SAMPLE_PERCENT, nullptr);
            },
            nullptr, 14},
    });
    // The null-safe comparison is spelled out with IS NULL tests. For a = 1 and b NULL, the first
    // half is false and b IS NOT NULL makes the second false, so the whole is false and NOT turns
    // it into true: distinct. A bare a = b would give NULL there. IS NOT DISTINCT is the same
    // expression without the NOT.
    ExpectCases({
        {"5 rows at random: rand() replaces the given order, 2.3",
            [] {
                // Rows at random need a random order, so the given order a is dropped in favour of
                // rand(). The select with the extra limit differs: there the given order stays and
                // the count is a plain LIMIT.
                return Impala23()
                    .FormatSelectInto(
                        u"a", {}, u"`t` `x`", u"b > 1", nullptr, nullptr, u"a", 5, ST_SAMPLE_RECORDS, u"`s`")
                    .front();
            },
            u"SELECT a\nINTO `s`\nFROM `t` `x`\nWHERE b > 1\nORDER BY rand()\nLIMIT 5"},
        {"IS DISTINCT, null-safe without <=> or IS DISTINCT FROM",
            [] { return Impala23().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, false); },
            u"(NOT ((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b)))"},
        {"IS NOT DISTINCT, 1.x",
            [] { return Impala().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, true); },
            u"((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b))"},
    });
}

TEST(ImpalaDialectCases, ImpossibleArgumentsAndUnwritableTextsAreRefused)
{
    // The explicit length keeps the NUL and the b; from the bare literal the string would end
    // after one character.
    const TString nul(std::u16string(u"a\0b", 3));
    // As in the sampling test, the call is wrapped so that it runs inside the refusal check and
    // not while the table is being built.
    auto select = [](double top, SortUnits units) {
        return [top, units] {
            Impala().FormatSelectIntoWithOrderByLimit(
                u"a", {}, u"`t`", nullptr, nullptr, nullptr, u"a", top, units, u"`s`", 1000);
        };
    };
    // Values that are not finite are refused before the unit matters. For a row count, -1.0 is the
    // one negative value with a meaning, so -5 rows are an error although -5 percent merely adds
    // nothing. 2147483648 is one more than a signed 32-bit integer can hold. A NUL is refused in
    // names and in quoted literals, whereas FormatDataValue can write it as hexadecimal bytes.
    ExpectRefusals({
        {"a column of value type 7", [] { Impala().FormatColumnDefinition(Column(u"c", static_cast<DataType>(7), 0)); },
            u"0"},
        {"sample NaN", select(std::nan(""), ST_PERCENT), u"std::isfinite(top)"},
        {"sample infinity", select(HUGE_VAL, ST_SAMPLE_PERCENT), u"std::isfinite(top)"},
        {"sample minus infinity", select(-HUGE_VAL, ST_PERCENT), u"std::isfinite(top)"},
        {"-5 rows", select(-5.0, ST_RECORDS), u"top >= 0 || top == -1.0"},
        {"2^31 rows", select(2147483648.0, ST_SAMPLE_RECORDS), u"top fits a 32-bit integer"},
        {"a NUL in a name", [&] { Impala2().QuoteIdentifier(nul); }, nullptr, 14},
        {"a NUL in a literal", [&] { Impala23().QuoteStringLiteral(nul); }, nullptr, 14},
        {"a NUL in a column's name",
            [&] {
                SQL::ColumnDefinition column = Column(u"c", DT_DATE, 133);
                // Assigned after the definition is built, so that the name keeps all three
                // characters, including the NUL in the middle.
                column.name = nul;
                Impala().FormatColumnDefinition(column);
            },
            nullptr, 14},
    });
}

} // namespace
