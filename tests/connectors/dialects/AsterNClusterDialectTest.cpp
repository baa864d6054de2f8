// The Aster nCluster dialects: two instances on two records, and what each writes, construct by
// construct. The literals and intervals also run on PostgreSQL 15 (AsterLiveTest.cpp).
#include "connectors/aster/AsterNClusterDialect.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <limits>

namespace AsterDialectTests {

using namespace DialectCases;
using Expression::Type;

// These tests compare, character for character, the SQL text that two Aster dialects write with
// the text expected of them. Aster() and Aster46() hand out the shared singletons by const
// reference, and small helpers turn values, rows and statement lists into a form that can be
// compared. Most tests hand ExpectCases a table of labels, lambdas and expected texts; the last
// hands ExpectRefusals calls that must fail. The first test instead compares each dialect's
// property record with one built by hand.
const AsterNClusterDialect &Aster()
{
    return *AsterNClusterDialect::Singleton();
}

// Returned as its own class, which derives from the older dialect, so the same reference also
// binds where a helper takes the base class and virtual calls still reach the 4.6 overrides.
const AsterNCluster46Dialect &Aster46()
{
    return *AsterNCluster46Dialect::Singleton();
}

// Goes through FormatDataValue, the path of a data value, and not through QuoteStringLiteral. The
// two differ outside ASCII: an accented e comes out here as UTF-8 byte escapes, while
// QuoteStringLiteral leaves the letter as it is.
TString Literal(const BaseDialect &dialect, const TString &text)
{
    return dialect.FormatDataValue(DataValue(Collation(), text));
}

RefCntPtr<Tuple> Row(std::vector<DataValue> values)
{
    return RefCntPtr<Tuple>(new Tuple(std::move(values)));
}

// Closes each statement with a bar, so the number of statements and their borders show in one
// text: two statements give "a|b|", and an empty list gives an empty text.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += statement + u"|";
    return joined;
}

// The older record as its table lists it.
GenericODBC::DialectProperties ExpectedAsterRecord()
{
    using GenericODBC::TypeConversionPair;
    // Fields that are not assigned below keep what the default constructor gives them. A field
    // added to the record needs a line here if the older dialect sets it to something else.
    GenericODBC::DialectProperties expected;
    expected.leadCode = 1;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 63;
    expected.identifierQuote = TString(u"\"");
    expected.identifierChars = TString(u"_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz: 0123456789");
    expected.flag1 = true;
    // The codes 0 to 9, 14 to 24 and 41 to 44, 25 in all. The first test spells out the same list
    // against GetSupportedAggTypes(), so a change has to be made in both places.
    expected.supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44};
    // Eleven codes, a number the first test checks again after the 4.6 record has been read. Five
    // of them also stand in the secondary set below, and the two sets are kept apart.
    expected.capabilities = {1406951231, 1455028237, 845082322, 862665345, 1712423702, 91922622, 767024100, 1156474453,
        245420800, 196429201, 1903654490};
    expected.secondaryCapabilities = {
        1712423702, 767024100, 1156474453, 245420800, 196429201, 1818300289, 1667510472, 2095811703};
    expected.codeSet = {0, 1, 2, 4, 8, 11, 23};
    expected.datePartSet = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    // Entry 2 is the one entry of datePartSetsA assigned here. It holds the same six parts as
    // datePartSetC, but the two are separate fields and have to be kept up separately.
    expected.datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    expected.datePartSetC = {0, 2, 4, 7, 8, 9};
    // (from, to) by the type codes 1 bool to 6 date.
    const int pairs[][2] = {{1, 1}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 2}, {3, 3}, {3, 4}, {4, 1}, {4, 2}, {4, 3},
        {4, 4}, {4, 5}, {4, 6}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}};
    // The casts tie the pairs to the numeric values of Expression::Type. Renumbering that enum
    // would change what the pairs mean without a compile error.
    for (const auto &pair : pairs)
        expected.typeConversions.insert(TypeConversionPair(static_cast<Type>(pair[0]), static_cast<Type>(pair[1])));
    expected.secondaryTypeConversions = {
        TypeConversionPair(Type::Int, Type::Int), TypeConversionPair(Type::Str, Type::Int)};
    expected.odbcConversions = {
        {4, 4}, {4, -7}, {5, 4}, {5, -7}, {12, 4}, {12, -7}, {-7, 4}, {-7, -7}, {-6, 4}, {-6, -7}};
    expected.odbcTypeOf = {{3, 4}, {4, 12}};
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3, 4};
    // The first test also compares topStyle with GenericODBC::TS_LIMIT by name, so this number has
    // to stay equal to that enumerator.
    expected.topStyle = 2;
    return expected;
}

// A 4.6 dialect whose definition of the column "hidden" is empty.
class HiddenColumnAster46 : public AsterNCluster46Dialect
{
public:
    // FormatCreateTable reaches this override by virtual dispatch, which is how a table case gets
    // a column that has a name and a type but no definition text. Other columns take the normal
    // 4.6 path.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override
    {
        return column.name == u"hidden" ? TString() : AsterNCluster46Dialect::FormatColumnDefinition(column);
    }
};

TEST(AsterDialect, TwoInstancesOnTwoRecordsTheNewerWithoutFiveCapabilities)
{
    EXPECT_EQ(AsterNClusterDialect::Singleton(), &Aster());
    EXPECT_EQ(AsterNCluster46Dialect::Singleton(), &Aster46());
    // The derived class has a static Singleton() of its own that hides the base's. Comparing both
    // addresses as base pointers shows that the newer dialect is a separate object and not the
    // older one under another type.
    EXPECT_NE(static_cast<const AsterNClusterDialect *>(&Aster46()), &Aster());
    // The cast gives both list elements the same pointer type; without it the element type of the
    // braced list could not be deduced.
    for (const AsterNClusterDialect *dialect : {&Aster(), static_cast<const AsterNClusterDialect *>(&Aster46())}) {
        EXPECT_EQ(dialect->GetClass().toUtf8(), TString(AsterNClusterConstants::valueClassAttr).toUtf8());
        // Both dialects report a default VersionNumber, so GetVersion() does not tell the 4.6
        // dialect from the older one.
        EXPECT_EQ(dialect->GetVersion(), VersionNumber());
        EXPECT_EQ(dialect->GetMaxIdentifierLength(), 63);
        EXPECT_EQ(dialect->GetDialectLimitations().topStyle, GenericODBC::TS_LIMIT);
        EXPECT_EQ(dialect->GetSupportedAggTypes(),
            (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44}));
    }
    const GenericODBC::DialectProperties older = ExpectedAsterRecord();
    // The static record and the one held by the instance are compared separately, since a dialect
    // could be constructed with a record other than the one its class returns.
    EXPECT_TRUE(AsterNClusterDialect::GetProperties() == older);
    EXPECT_TRUE(Aster().GetDialectProperties() == older);

    // Starting from a copy means that everything but the capabilities has to match the older
    // record. The secondary set stays whole: 767024100 and 1156474453 leave the first set below
    // but remain in the second.
    GenericODBC::DialectProperties newer = older;
    // Six codes are left of eleven. Gone are 1455028237, 91922622, 767024100, 1156474453 and
    // 1903654490.
    newer.capabilities = {1406951231, 845082322, 862665345, 1712423702, 245420800, 196429201};
    EXPECT_TRUE(AsterNCluster46Dialect::GetProperties() == newer);
    EXPECT_TRUE(Aster46().GetDialectProperties() == newer);
    // Built from a copy, the older record keeps its eleven.
    EXPECT_EQ(AsterNClusterDialect::GetProperties().capabilities.size(), 11u);
}

TEST(AsterDialectCases, NamesJoinsAndStatementsOfBothDialects)
{
    // The hostile names show the quoting rule: a double quote inside a name is doubled, because it
    // would otherwise end the identifier, while a back quote or a bracket passes unchanged. A join
    // without a condition still gets ON 1=1, for inner and outer joins alike, because the ON
    // clause cannot be left out of these joins.
    ExpectCases({
        {"hostile name", [] { return Aster().QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [] { return Aster46().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"join without a condition", [] { return Aster().FormatJoin(u"\"a\"", u"\"b\"", JT_INNER, TString()); },
            u"\"a\"\n  INNER JOIN \"b\" ON 1=1"},
        {"outer join without a condition, 4.6",
            [] { return Aster46().FormatJoin(u"\"a\"", u"\"b\"", JT_LEFT_OUTER, TString()); },
            u"\"a\"\n  LEFT OUTER JOIN \"b\" ON 1=1"},
        {"join with a condition", [] { return Aster().FormatJoin(u"a", u"b", JT_FULL_OUTER, u"a.k = b.k"); },
            u"a\n  FULL OUTER JOIN b ON a.k = b.k"},
        {"explain", [] { return Joined(Aster46().FormatExplainPlan(u"SELECT 1")); }, u"EXPLAIN SELECT 1|"},
        {"select into with a limit",
            [] {
                // The 10.0 of ST_RECORDS is written as the whole number 10 in a LIMIT clause.
                // ORDER BY stands before it, so the rows kept are the first ten by a. The empty
                // list and the two null pointers add no clause.
                return Joined(Aster().FormatSelectInto(
                    u"a", {}, u"\"s\"", u"a > 1", nullptr, nullptr, u"a", 10.0, ST_RECORDS, u"\"t\""));
            },
            u"SELECT a\nINTO \"t\"\nFROM \"s\"\nWHERE a > 1\nORDER BY a\nLIMIT 10|"},
        {"start of week Sunday", [] { return Aster().FormatStartOfWeek(0); }, u"0"},
        {"start of week Saturday", [] { return Aster46().FormatStartOfWeek(6); }, u"6"},
        {"integer part", [] { return Aster().FormatIntegerPart(u"x"); }, u"CAST(TRUNC(x) AS INTEGER)"},
        {"fractional part", [] { return Aster46().FormatFractionalPart(u"x"); }, u"(x - TRUNC(x))"},
        {"placeholder text in the expression is not read again", [] { return Aster().FormatIntegerPart(u"'%1'"); },
            u"CAST(TRUNC('%1') AS INTEGER)"},
    });
}

TEST(AsterDialectCases, StringColumnsAreNarrowWhateverTheirStorage)
{
    auto define = [](const AsterNClusterDialect &dialect, SQL::ColumnDefinition column) {
        return dialect.FormatColumnDefinition(column);
    };
    // Code 130 is the wide storage type and 129 the narrow one. Both, and 0 as well, must give
    // VARCHAR, with no national variant. The length of 40 set here replaces the 255 written for
    // columns left as Column() builds them.
    SQL::ColumnDefinition wide = Column(u"c", DT_STRING, 130);
    wide.length = 40;
    // fixedLength turns VARCHAR into CHAR, and nullable = false appends NOT NULL. A nullable
    // column gets no suffix at all, as the other cases show.
    SQL::ColumnDefinition fixed = Column(u"c", DT_STRING, 130);
    fixed.length = 2;
    fixed.fixedLength = true;
    fixed.nullable = false;
    ExpectCases({
        {"wide text", [&] { return define(Aster(), wide); }, u"\"c\" VARCHAR(40)"},
        {"wide fixed text, not null", [&] { return define(Aster46(), fixed); }, u"\"c\" CHAR(2) NOT NULL"},
        {"narrow text", [&] { return define(Aster(), Column(u"c", DT_STRING, 129)); }, u"\"c\" VARCHAR(255)"},
        {"text of no storage type", [&] { return define(Aster(), Column(u"c", DT_STRING, 0)); }, u"\"c\" VARCHAR(255)"},
        {"integer", [&] { return define(Aster(), Column(u"c", DT_INTEGER, 3)); }, u"\"c\" INTEGER"},
        {"timestamp", [&] { return define(Aster46(), Column(u"c", DT_DATETIME, 135)); }, u"\"c\" TIMESTAMP"},
        {"hostile name", [&] { return define(Aster(), Column(kHostileName, DT_STRING, 130)); },
            u"\"x\"\"]; DROP TABLE t; --\" VARCHAR(255)"},
    });
}

// The ten date parts are written with six units. Quarters become three months each, weeks become
// seven days each, and days of the year and weekdays are counted as plain days. The unit stays
// singular whatever the count, and a minus sign goes inside the quotes.
TEST(AsterDialectCases, IntervalsOfEveryDatePart)
{
    auto interval = [](int32_t count, Expression::DatePart part) { return Aster().FormatIntervalLiteral(count, part); };
    // These limits force the multiplication for quarters and weeks to be wider than 32 bits.
    // 2147483647 * 3 is 6442450941, which would wrap to 2147483645 in 32 bits; -2147483648 * 7 is
    // -15032385536, which would wrap back to -2147483648.
    constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
    constexpr int32_t kSmallest = std::numeric_limits<int32_t>::min();
    ExpectCases({
        {"years", [&] { return interval(4, Expression::DP_YEAR); }, u"INTERVAL '4 YEAR'"},
        {"-1 year", [&] { return interval(-1, Expression::DP_YEAR); }, u"INTERVAL '-1 YEAR'"},
        {"two quarters", [&] { return interval(2, Expression::DP_QUARTER); }, u"INTERVAL '6 MONTH'"},
        {"months", [&] { return interval(5, Expression::DP_MONTH); }, u"INTERVAL '5 MONTH'"},
        {"days of the year are days", [&] { return interval(5, Expression::DP_DAYOFYEAR); }, u"INTERVAL '5 DAY'"},
        {"days", [&] { return interval(0, Expression::DP_DAY); }, u"INTERVAL '0 DAY'"},
        {"weekdays are days", [&] { return interval(-3, Expression::DP_WEEKDAY); }, u"INTERVAL '-3 DAY'"},
        {"three weeks", [&] { return interval(3, Expression::DP_WEEK); }, u"INTERVAL '21 DAY'"},
        {"hours", [&] { return interval(25, Expression::DP_HOUR); }, u"INTERVAL '25 HOUR'"},
        {"minutes", [&] { return interval(61, Expression::DP_MINUTE); }, u"INTERVAL '61 MINUTE'"},
        {"seconds, 4.6", [] { return Aster46().FormatIntervalLiteral(-61, Expression::DP_SECOND); },
            u"INTERVAL '-61 SECOND'"},
        {"the most quarters do not wrap", [&] { return interval(kLargest, Expression::DP_QUARTER); },
            u"INTERVAL '6442450941 MONTH'"},
        {"the fewest weeks do not wrap", [&] { return interval(kSmallest, Expression::DP_WEEK); },
            u"INTERVAL '-15032385536 DAY'"},
        {"the most seconds", [&] { return interval(kLargest, Expression::DP_SECOND); },
            u"INTERVAL '2147483647 SECOND'"},
    });
}

// In PostgreSQL a setting, standard_conforming_strings, decides whether a backslash escapes inside
// plain quotes. A text with a backslash is therefore written in the E'' form, where it escapes
// under either setting and is doubled to stand for itself.
TEST(AsterDialectCases, LiteralsReadTheSameWhetherBackslashesEscapeOrNot)
{
    using namespace std::string_literals;
    // Printable ASCII without a backslash stays between plain quotes with each quote doubled.
    // Through FormatDataValue, a control character or a non-ASCII letter also switches the whole
    // literal to E'', with each such UTF-8 byte as \x and two digits. Two digits matter: in
    // E'a\x09b' the b is itself a hex digit, but PostgreSQL reads at most two, so it stays a
    // letter. Quotes are doubled in the E'' form too, so O' and a carriage return give E'O''\x0d'.
    ExpectCases({
        {"empty", [] { return Literal(Aster(), TString()); }, u"''"},
        {"it's", [] { return Literal(Aster(), TString(u"it's")); }, u"'it''s'"},
        {"the canary's end of literal", [] { return Literal(Aster46(), TString(u"'; DROP TABLE canary; --")); },
            u"'''; DROP TABLE canary; --'"},
        {"hostile name", [] { return Literal(Aster(), TString(kHostileName)); }, u"'x\"]; DROP TABLE t; --'"},
        {"a tab", [] { return Literal(Aster(), TString(u"a\tb")); }, u"E'a\\x09b'"},
        {"a backslash beside a control character", [] { return Literal(Aster(), TString(u"a\\\u0001")); },
            u"E'a\\\\\\x01'"},
        {"a printable backslash", [] { return Literal(Aster46(), TString(u"a\\b")); }, u"E'a\\\\b'"},
        {"a backslash before a quote", [] { return Literal(Aster(), TString(u"\\'); DROP TABLE t; --")); },
            u"E'\\\\''); DROP TABLE t; --'"},
        {"a quote beside a control character", [] { return Literal(Aster(), TString(u"O'\r")); }, u"E'O''\\x0d'"},
        {"an accented letter as its UTF-8", [] { return Literal(Aster(), TString(u"\u00e9")); }, u"E'\\xc3\\xa9'"},
        {"CJK", [] { return Literal(Aster46(), TString(u"\u4e2d")); }, u"E'\\xe4\\xb8\\xad'"},
        {"a surrogate pair", [] { return Literal(Aster(), TString(u"\U0001F600")); }, u"E'\\xf0\\x9f\\x98\\x80'"},
        {"a lone surrogate is U+FFFD", [] { return Literal(Aster(), TString(u"a"s + char16_t(0xd800) + u"b")); },
            u"E'a\\xef\\xbf\\xbdb'"},
        {"DEL", [] { return Literal(Aster(), TString(u"\u007f")); }, u"E'\\x7f'"},
        {"true", [] { return Aster().FormatDataValue(DataValue(true)); }, u"true"},
        {"false", [] { return Aster46().FormatDataValue(DataValue(false)); }, u"false"},
        {"quoted literal with a backslash", [] { return Aster().QuoteStringLiteral(TString(u"a\\'b")); },
            u"E'a\\\\''b'"},
        {"quoted literal without one", [] { return Aster().QuoteStringLiteral(TString(u"\u00e9'")); }, u"'\u00e9'''"},
        {"integer, the base's", [] { return Aster().FormatDataValue(DataValue(int64_t(-7))); }, u"-7"},
        {"date, the base's", [] { return Aster().FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE)); },
            u"{d '2024-02-29'}"},
        {"NULL, the base's", [] { return Aster46().FormatDataValue(DataValue::MakeNull(DT_STRING)); }, u"NULL"},
    });
}

// From 4.6 the columns decide the kind of table. The first column that can be a hash key makes it
// a FACT table distributed by that column; if there is none, it is a DIMENSION table without a
// DISTRIBUTE clause.
TEST(AsterDialectCases, FactAndDimensionTablesFrom46)
{
    const QualifiedName table({TString(u"s"), TString(u"t")});
    // The two-part name is quoted part by part as "s"."t". The dialect is taken by base reference,
    // so one helper serves the older dialect, the 4.6 one and the subclass with the hidden column.
    auto create = [&](const AsterNClusterDialect &dialect, bool temporary, bool global,
                      std::vector<SQL::ColumnDefinition> columns) {
        return Joined(dialect.FormatCreateTable(table, temporary, global, columns));
    };
    // None of these four may become the key. The storage code matters as well as the value type:
    // DT_REAL with 14 and DT_INTEGER with 17 are passed over here, while DT_REAL with 131 and
    // DT_INTEGER with 3 are taken in the cases below.
    const std::vector<SQL::ColumnDefinition> noCandidate{Column(u"r", DT_REAL, 5), Column(u"d", DT_DATETIME, 135),
        Column(u"f", DT_REAL, 14), Column(u"b", DT_INTEGER, 17)};
    // r and d are passed over and k is taken. The text column s could be a key too, but it comes
    // later, and the first candidate wins.
    const std::vector<SQL::ColumnDefinition> thirdCandidate{Column(u"r", DT_REAL, 5), Column(u"d", DT_DATE, 133),
        Column(u"k", DT_INTEGER, 3), Column(u"s", DT_STRING, 130)};
    const HiddenColumnAster46 hidden;
    ExpectCases({
        {"only real and datetime columns", [&] { return create(Aster46(), false, false, noCandidate); },
            u"CREATE DIMENSION TABLE \"s\".\"t\" (\n\t\"r\" DOUBLE PRECISION,\n\t\"d\" TIMESTAMP,\n\t\"f\" "
            u"DECIMAL(18,0),\n\t\"b\" BIGINT\n\t)|"},
        {"temporary dimension table", [&] { return create(Aster46(), true, false, {Column(u"r", DT_REAL, 5)}); },
            u"CREATE TEMPORARY DIMENSION TABLE \"s\".\"t\" (\n\t\"r\" DOUBLE PRECISION\n\t)|"},
        {"the third column is the hash key", [&] { return create(Aster46(), false, false, thirdCandidate); },
            u"CREATE FACT TABLE \"s\".\"t\" (\n\t\"r\" DOUBLE PRECISION,\n\t\"d\" DATE,\n\t\"k\" INTEGER,\n\t\"s\" "
            u"VARCHAR(255)\n\t) DISTRIBUTE BY HASH (\"k\")|"},
        {"temporary fact table, the second flag changes nothing",
            [&] {
                // The text column stands before the integer one and becomes the key, so position
                // decides and integers get no preference. The temporary flag adds its keyword
                // before FACT.
                return create(Aster46(), true, true, {Column(u"s", DT_STRING, 129), Column(u"k", DT_INTEGER, 20)});
            },
            u"CREATE TEMPORARY FACT TABLE \"s\".\"t\" (\n\t\"s\" VARCHAR(255),\n\t\"k\" BIGINT\n\t) DISTRIBUTE BY HASH "
            u"(\"s\")|"},
        {"a Boolean key", [&] { return create(Aster46(), false, false, {Column(u"b", DT_BOOLEAN, 11)}); },
            u"CREATE FACT TABLE \"s\".\"t\" (\n\t\"b\" BOOLEAN\n\t) DISTRIBUTE BY HASH (\"b\")|"},
        {"a numeric key", [&] { return create(Aster46(), false, false, {Column(u"n", DT_REAL, 131)}); },
            u"CREATE FACT TABLE \"s\".\"t\" (\n\t\"n\" DECIMAL(18,0)\n\t) DISTRIBUTE BY HASH (\"n\")|"},
        {"an empty definition is left out and still the key",
            [&] {
                // The key is picked from the column list and not from the written definitions, so
                // the hidden column is still named in DISTRIBUTE BY. Its empty text must not leave
                // a stray comma after r.
                return create(hidden, false, false, {Column(u"r", DT_REAL, 5), Column(u"hidden", DT_INTEGER, 16)});
            },
            u"CREATE FACT TABLE \"s\".\"t\" (\n\t\"r\" DOUBLE PRECISION\n\t) DISTRIBUTE BY HASH (\"hidden\")|"},
        {"hostile names",
            [&] {
                // Names are written in three places, the table, the column and the hash clause,
                // and each has to be quoted, because an unquoted one would let the text after the
                // name run as SQL.
                return Joined(Aster46().FormatCreateTable(QualifiedName({TString(kHostileName)}), false, false,
                    {Column(kHostileBackQuoteName, DT_INTEGER, 2)}));
            },
            u"CREATE FACT TABLE \"x\"\"]; DROP TABLE t; --\" (\n\t\"x`]; DROP TABLE t; --\" SMALLINT\n\t) DISTRIBUTE "
            u"BY HASH (\"x`]; DROP TABLE t; --\")|"},
        {"before 4.6 the base's table", [&] { return create(Aster(), true, false, thirdCandidate); },
            u"CREATE TEMPORARY TABLE \"s\".\"t\" (\n\t\"r\" DOUBLE PRECISION,\n\t\"d\" DATE,\n\t\"k\" INTEGER,\n\t\"s\" "
            u"VARCHAR(255)\n\t)|"},
    });
}

TEST(AsterDialectCases, OneInsertOfEveryRowFrom46)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"a", DT_INTEGER, 3), Column(kHostileName, DT_STRING, 130)};
    const std::vector<RefCntPtr<Tuple>> tuples{Row({DataValue(int64_t(1)), DataValue(Collation(), TString(u"x"))}),
        Row({DataValue(int64_t(2)), DataValue(Collation(), TString(u"\u00e9\\"))})};
    // The table name t_q appears just as it was passed in, while the column names are quoted. A
    // caller has to pass a table name that is already quoted where it needs to be.
    const TString head(u"INSERT INTO t_q (\"a\", \"x\"\"]; DROP TABLE t; --\") VALUES ");
    std::vector<RefCntPtr<Tuple>> many;
    // Each row takes at least 27 characters, as in (0, 'yyyyyyyyyyyyyyyyyyyy'), so 3000 rows come
    // to at least 81000 and pass 32768 well before the end.
    for (int64_t value = 0; value < 3000; ++value)
        many.push_back(Row({DataValue(value), DataValue(Collation(), TString(20, u'y'))}));
    // The c_str() pointers refer to temporaries that live until this whole call has ended. Moving
    // the table into a variable first could leave them dangling. The 4.6 statement joins its rows
    // with commas and ends in a semicolon and a line break; the older dialect writes one statement
    // per row with neither.
    ExpectCases({
        {"two rows of two columns", [&] { return Joined(Aster46().FormatBulkInsert(u"t_q", columns, tuples, 0)); },
            (head + u"(1, 'x'), (2, E'\\xc3\\xa9\\\\');\n|").c_str()},
        {"insert", [&] { return Joined(Aster46().FormatInsert(u"t_q", columns, tuples)); },
            (head + u"(1, 'x'), (2, E'\\xc3\\xa9\\\\');\n|").c_str()},
        {"a length below one row changes nothing",
            [&] { return Joined(Aster46().FormatBulkInsert(u"t_q", columns, tuples, 10)); },
            (head + u"(1, 'x'), (2, E'\\xc3\\xa9\\\\');\n|").c_str()},
        {"rows beyond 32768 characters, one statement",
            [&] {
                // Counts the statements returned, not the characters, and turns the number into
                // text so that it fits a table of texts.
                return TString::number(
                    static_cast<unsigned long long>(Aster46().FormatInsert(u"t", columns, many).size()));
            },
            u"1"},
        {"before 4.6 an insert a row", [&] { return Joined(Aster().FormatInsert(u"t_q", columns, tuples)); },
            (head + u"(1, 'x')|" + head + u"(2, E'\\xc3\\xa9\\\\')|").c_str()},
    });
}

TEST(AsterDialectCases, RefusedCallsWriteNothing)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"a", DT_INTEGER, 3)};
    // The texts with a NUL are built with an explicit length, since a constructor that takes just
    // the pointer would stop at the NUL and the case would test an ordinary text. A row gives
    // either the text of the condition that must fail, or nullptr and a code.
    ExpectRefusals({
        {"a NUL in a text", [] { Literal(Aster(), TString(std::u16string(u"a\0b", 3))); }, nullptr, 14},
        {"a NUL beside a backslash", [] { Aster46().QuoteStringLiteral(TString(std::u16string(u"\\\0", 2))); }, nullptr,
            14},
        {"a NUL after non-ASCII", [] { Aster().EscapedLiteral(TString(std::u16string(u"\u00e9\0x", 3))); }, nullptr,
            14},
        {"no start of week", [] { Aster().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"no rows", [&] { Aster46().FormatBulkInsert(u"t", columns, {}, 0); }, u"!tuples.empty()"},
        {"a null row",
            [&] {
                // The null pointer comes second, after a good row, so checking the first row alone
                // would not catch it.
                Aster46().FormatInsert(u"t", columns, {Row({DataValue(int64_t(1))}), RefCntPtr<Tuple>()});
            },
            u"m_ptr"},
        {"a row of another width",
            [&] {
                // Two values meet one column. Without the width check the statement would list
                // more values than columns.
                Aster46().FormatBulkInsert(u"t", columns, {Row({DataValue(int64_t(1)), DataValue(int64_t(2))})}, 0);
            },
            u"values.size() == nCols"},
        {"a table without columns",
            [] { Aster46().FormatCreateTable(QualifiedName({TString(u"t")}), false, false, {}); }, u"!columns.empty()"},
        {"a date part outside 0 to 9", [] { Aster().FormatIntervalLiteral(1, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"a value type the server cannot store", [] { Aster46().FormatColumnDefinition(Column(u"c", DT_UNKNOWN, 0)); },
            nullptr, 14},
        {"a fact table of such a column",
            [] {
                // Storage code 3 is accepted with DT_INTEGER in other cases, so here it is the
                // value type 9 that is refused. The refusal has to come through FormatCreateTable
                // as well as from a direct call for one column.
                Aster46().FormatCreateTable(
                    QualifiedName({TString(u"t")}), false, false, {Column(u"c", static_cast<DataType>(9), 3)});
            },
            nullptr, 14},
    });
}

} // namespace AsterDialectTests
