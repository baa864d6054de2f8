// The Hive dialects: four instances on one record, and what each writes, construct by construct.
// There is no Hive server here: the texts are transcribed from what the dialects are to write.
#include "connectors/hive/HiveVariantDialects.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/ConcatLiteral.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>

namespace {

using namespace DialectCases;
using Expression::Type;

// The four accessors turn each class's Singleton() pointer into a reference, so a case lambda can
// name its dialect without capturing anything. Each returns its own class rather than the shared
// base, which keeps the calls below bound to the version under test.
const HiveDialect &Hive()
{
    return *HiveDialect::Singleton();
}

const HivePre0_12Dialect &Pre012()
{
    return *HivePre0_12Dialect::Singleton();
}

const HivePre11Dialect &Pre11()
{
    return *HivePre11Dialect::Singleton();
}

const Hive12Dialect &Hive12()
{
    return *Hive12Dialect::Singleton();
}

// The order is part of the contract: the first test matches positions 0 to 3 against the four
// singletons by index. A new dialect goes at the end, with a matching identity check there.
std::vector<const HiveDialect *> AllHiveDialects()
{
    return {&Hive(), &Pre012(), &Pre11(), &Hive12()};
}

// Goes through FormatDataValue, not QuoteStringLiteral, and the two spell text differently. A tab
// becomes the escape \t in QuoteStringLiteral, but a separate CAST(UNHEX('09') AS string) piece
// here. A NUL is refused there and written as UNHEX('00') here.
TString HiveLiteralOf(const BaseDialect &dialect, const TString &text)
{
    return dialect.FormatDataValue(DataValue(Collation(), text));
}

// Pointer identity shows that every class has an instance of its own, while the loop shows that
// all four report the same class name, version, limits and record. What tells the versions apart
// is therefore their overridden methods, not their properties.
TEST(HiveDialect, EachVersionIsAnInstanceOfItsOwnOnTheOneHiveRecord)
{
    const std::vector<const HiveDialect *> dialects = AllHiveDialects();
    EXPECT_EQ(HiveDialect::Singleton(), dialects[0]);
    EXPECT_EQ(HivePre0_12Dialect::Singleton(), dialects[1]);
    EXPECT_EQ(HivePre11Dialect::Singleton(), dialects[2]);
    EXPECT_EQ(Hive12Dialect::Singleton(), dialects[3]);
    // Two calls have to yield the same address, so the record is one lasting object and not a copy
    // built for each call.
    EXPECT_EQ(&HiveDialect::GetProperties(), &HiveDialect::GetProperties());
    for (size_t index = 0; index < dialects.size(); ++index) {
        SCOPED_TRACE(index);
        // Starting at index + 1 compares each pair once: 3 + 2 + 1 = 6 comparisons for four
        // dialects, and no dialect is compared with itself.
        for (size_t other = index + 1; other < dialects.size(); ++other)
            EXPECT_NE(dialects[index], dialects[other]);
        EXPECT_EQ(dialects[index]->GetClass().toUtf8(), TString(HiveConstants::valueClassAttr).toUtf8());
        // A default-constructed VersionNumber is expected from all four, so code that needs the
        // Hive version cannot get it from GetVersion().
        EXPECT_EQ(dialects[index]->GetVersion(), VersionNumber());
        // This compares the contents of the records, not their addresses, so it would also hold
        // for a dialect that carried an equal copy.
        EXPECT_TRUE(dialects[index]->GetDialectProperties() == HiveDialect::GetProperties());
        // The count agrees with the set listed in the next test: 0 to 10 gives 11, 13 to 24 gives
        // 12 and 41 to 44 gives 4, together 27. A change to that set has to change this number
        // too.
        EXPECT_EQ(dialects[index]->GetSupportedAggTypes().size(), 27u);
        EXPECT_EQ(dialects[index]->GetMaxIdentifierLength(), 63);
        EXPECT_EQ(dialects[index]->GetDialectLimitations().topStyle, GenericODBC::TS_LIMIT);
        EXPECT_FALSE(dialects[index]->GetDialectLimitations().quotesIdentifiers);
    }
}

// The trailing numbers count the checked members from 1 to 30. The empty sets are asserted as well
// as the filled ones, so a value that slips into a neighbouring member fails in two places.
TEST(HiveDialect, TheRecordHoldsHivesValuesMemberByMember)
{
    using GenericODBC::TypeConversionPair;
    const GenericODBC::DialectProperties &record = HiveDialect::GetProperties();
    // A default-constructed record serves as the yardstick for the members that Hive leaves alone,
    // so the checks at the end follow the defaults instead of repeating their values.
    const GenericODBC::DialectProperties constructed;
    EXPECT_EQ(record.leadCode, 1u); // 1
    EXPECT_TRUE(record.leadFlag); // 2
    EXPECT_EQ(record.maxIdentifierLength, 63); // 3
    EXPECT_TRUE(record.identifierQuote.empty()); // 4
    EXPECT_TRUE(record.spareText.empty()); // 5
    // Only lower-case letters are listed, which fits the mangled names below, where capitals come
    // out in lower case. The underscore is listed too, although a mangled name does not keep it as
    // its first character.
    EXPECT_EQ(record.identifierChars.toUtf8(), "_abcdefghijklmnopqrstuvwxyz0123456789"); // 6
    EXPECT_FALSE(record.flag1); // 7
    EXPECT_FALSE(record.flag2); // 8
    EXPECT_FALSE(record.flag3); // 9
    EXPECT_FALSE(record.flag4); // 10
    // The numbers are not contiguous: 11, 12 and 25 to 40 are absent, and set equality fails on an
    // extra number as well as on a missing one.
    EXPECT_EQ(record.supportedAggregations,
        (std::set<int32_t>{
            0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44})); // 11
    EXPECT_TRUE(record.capabilities.empty()); // 12
    EXPECT_TRUE(record.secondaryCapabilities.empty()); // 13
    EXPECT_TRUE(record.codeSet.empty()); // 14
    EXPECT_EQ(record.datePartSet, (std::set<int32_t>{6, 7, 8, 9})); // 15
    EXPECT_TRUE(record.datePartSetsA[0].empty()); // 16
    EXPECT_EQ(record.datePartSetsA[1], (std::set<uint8_t>{0, 2, 4, 6, 7, 8, 9})); // 17
    EXPECT_TRUE(record.datePartSetsA[2].empty()); // 18
    EXPECT_TRUE(record.datePartSetsA[3].empty()); // 19
    EXPECT_TRUE(record.extraSetA.empty()); // 20
    EXPECT_TRUE(record.datePartSetB.empty()); // 21
    EXPECT_TRUE(record.extraSetB.empty()); // 22
    EXPECT_TRUE(record.datePartSetC.empty()); // 23
    // Each pair reads from, to. Pairs such as Bool to Int or Int to Date are left out, yet
    // AddCorvaneTypeConversion still writes text for some unlisted pairs, as the integer-to-date
    // case further down shows. The set says what is declared as supported, not everything that can
    // be formatted.
    const std::pair<Type, Type> conversions[] = {{Type::Bool, Type::Bool}, {Type::Bool, Type::Str},
        {Type::Real, Type::Real}, {Type::Real, Type::Int}, {Type::Real, Type::Str}, {Type::Int, Type::Real},
        {Type::Int, Type::Int}, {Type::Int, Type::Str}, {Type::Str, Type::Bool}, {Type::Str, Type::Real},
        {Type::Str, Type::Int}, {Type::Str, Type::Str}, {Type::Str, Type::DateTime}, {Type::Str, Type::Date},
        {Type::DateTime, Type::Str}, {Type::DateTime, Type::DateTime}, {Type::DateTime, Type::Date},
        {Type::Date, Type::Str}, {Type::Date, Type::DateTime}, {Type::Date, Type::Date}};
    // TypeConversionPair packs both types into one 16-bit number, in the form the record stores
    // them. Building the expected set with the same function keeps the test free of the packing
    // itself.
    std::set<uint16_t> expectedConversions;
    for (const auto &[from, to] : conversions)
        expectedConversions.insert(TypeConversionPair(from, to));
    EXPECT_EQ(record.typeConversions, expectedConversions); // 24
    // The equality above would still hold if two pairs packed to the same number, since both sets
    // would shrink alike. The fixed count of 20 catches that collision.
    EXPECT_EQ(record.typeConversions.size(), 20u);
    EXPECT_TRUE(record.secondaryTypeConversions.empty()); // 25
    EXPECT_TRUE(record.odbcConversions.empty()); // 26
    EXPECT_TRUE(record.odbcTypeOf.empty()); // 27
    EXPECT_EQ(record.smallSetA, (std::set<int32_t>{1, 2, 3})); // 28
    EXPECT_EQ(record.smallSetB, (std::set<int32_t>{0, 1, 2, 3})); // 29
    EXPECT_EQ(record.topStyle, 2); // 30
    // What a generic driver would report stays as constructed.
    EXPECT_EQ(record.dbmsName, constructed.dbmsName);
    EXPECT_EQ(record.driverName, constructed.driverName);
    EXPECT_EQ(record.supportsSchemas, constructed.supportsSchemas);
    EXPECT_EQ(record.supportsCatalogs, constructed.supportsCatalogs);
    EXPECT_TRUE(record.functions.empty());
    // Asks through the dialect's own lookup rather than the raw set: one listed pair has to be
    // found and one unlisted pair has to be missed.
    EXPECT_TRUE(Hive().HasCorvaneTypeConversion(Type::Str, Type::Date));
    EXPECT_FALSE(Hive().HasCorvaneTypeConversion(Type::Bool, Type::Int));
}

// A quoted name doubles each back quote inside it, while a string literal puts a backslash before
// quotes and backslashes. In the literal ending a statement, the text's own backslash is doubled
// first and the quote then gets its own, giving three backslashes before the quote. Without the
// doubling, the text's backslash would use up the escape and the quote would close the literal.
TEST(HiveDialectCases, NamesAndLiteralsAreOneTokenWhateverTheyHold)
{
    // Mangling lowers the case and turns each character outside the allowed set into one
    // underscore, without merging runs: the four characters between x and DROP in the hostile name
    // give four underscores. A name must not start with an underscore or a digit: _x becomes zx,
    // and 9 Lives becomes z9_lives.
    ExpectCases({
        {"identifier", [] { return Hive().QuoteIdentifier(TString(u"Order Total")); }, u"`Order Total`"},
        {"identifier with a back quote", [] { return Hive().QuoteIdentifier(TString(u"a`b")); }, u"`a``b`"},
        {"identifier ending a statement", [] { return Pre11().QuoteIdentifier(TString(u"x`; DROP TABLE t; --")); },
            u"`x``; DROP TABLE t; --`"},
        {"hostile name", [] { return Hive().QuoteIdentifier(TString(kHostileName)); }, u"`x\"]; DROP TABLE t; --`"},
        {"hostile back-quoted name", [] { return Hive12().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"`x``]; DROP TABLE t; --`"},
        {"qualified name",
            [] {
                // Each part is quoted by itself and the dot is put between the results. The back
                // quote in the second part is doubled inside its own quotes, so `t``` is the
                // opening quote, t, a doubled quote and the closing quote.
                return Hive().QuoteQualifiedName(QualifiedName({TString(u"db"), TString(u"t`")}));
            },
            u"`db`.`t```"},
        {"literal with a quote", [] { return Hive().QuoteStringLiteral(TString(u"O'Neil")); }, u"'O\\'Neil'"},
        {"literal ending a statement", [] { return Hive().QuoteStringLiteral(TString(u"\\'); DROP TABLE t; --")); },
            u"'\\\\\\'); DROP TABLE t; --'"},
        {"literal of a hostile name", [] { return Pre012().QuoteStringLiteral(TString(kHostileName)); },
            u"'x\"]; DROP TABLE t; --'"},
        {"literal with the escaped control characters",
            [] {
                // The literal is split after \x1a because a hex escape takes every hex digit that
                // follows, and the f would otherwise become part of it. In the expected text the
                // character 0x1a becomes \Z, while 0x01 has no escape and stays as it is.
                return Hive().QuoteStringLiteral(TString(u"a\bb\tc\nd\re\x1a"
                                                         u"f\x01"));
            },
            u"'a\\bb\\tc\\nd\\re\\Zf\x01'"},
        {"literal with placeholders", [] { return Hive().QuoteStringLiteral(TString(u"%1 %")); }, u"'%1 %'"},
        {"mangled name beginning with an underscore", [] { return Hive().MangleIdentifier(TString(u"_x")); }, u"zx"},
        {"mangled name in lower case", [] { return Hive12().MangleIdentifier(TString(u"Order Total")); },
            u"order_total"},
        {"mangled name beginning with a digit", [] { return Hive().MangleIdentifier(TString(u"9 Lives")); },
            u"z9_lives"},
        {"mangled hostile name", [] { return Hive().MangleIdentifier(TString(kHostileBackQuoteName)); },
            u"x____drop_table_t____"},
        {"mangled name cut to 63",
            [] {
                // The cases compare texts, so the length is turned into one. A name of 200 letters
                // has to come out at 63, the same limit as maxIdentifierLength.
                return TString::number(
                    static_cast<unsigned long long>(Hive().MangleIdentifier(TString(200, u'A')).size()));
            },
            u"63"},
    });
}

// Whole reals and whole decimals end in a point, as in 3. and 7., so that Hive does not take them
// for integers. NaN and infinity have no literal and become NULL, which the 1.2 dialect wraps in a
// cast to DOUBLE.
TEST(HiveDialectCases, ValuesAreWrittenAsHiveReadsThem)
{
    DataValue wholeDecimal;
    wholeDecimal.SetDecimal(7.0, 10, 0);
    // The last argument is the scale: 12.5 with scale 2 is written as 12.50, while 7.0 with scale
    // 0 has no decimals and gets only the trailing point.
    DataValue decimal;
    decimal.SetDecimal(12.5, 10, 2);
    // DT_DATE has to be given here, because a DataValue made from a DateTime alone is written as a
    // timestamp, as the next two values show. Before 0.12 this same date is written as a timestamp
    // at midnight.
    const DataValue leapDay(DateTime(2024, 2, 29), DT_DATE);
    const DataValue second(DateTime(2024, 2, 29, 13, 14, 15));
    // The last argument is a fraction of a second. A fraction is written with six digits, so 0.25
    // gives .250000, and a time without one gets no point at all.
    const DataValue quarter(DateTime(2024, 2, 29, 13, 14, 15, 0.25));
    const double nan = std::nan("");
    // Text values are cut into runs. Printable ASCII stays a quoted literal, and everything else
    // becomes the hex of its UTF-8 bytes: é is U+00E9, so c3a9. As soon as one hex piece is
    // needed, the whole text is wrapped in CONCAT, even when that piece stands alone; otherwise it
    // stays a plain literal, and empty text is ''.
    ExpectCases({
        {"true", [] { return Hive().FormatDataValue(DataValue(true)); }, u"true"},
        {"false", [] { return Hive12().FormatDataValue(DataValue(false)); }, u"false"},
        {"condition true", [] { return Hive().FormatTrueFalse(true); }, u"true"},
        {"integer", [] { return Hive().FormatDataValue(DataValue(int64_t(-5))); }, u"-5"},
        {"whole real", [] { return Hive().FormatDataValue(DataValue(3.0)); }, u"3."},
        {"negative whole real", [] { return Pre11().FormatDataValue(DataValue(-42.0)); }, u"-42."},
        {"whole decimal", [&] { return Hive().FormatDataValue(wholeDecimal); }, u"7."},
        // As the base writes them: their exponent already makes them reals.
        {"real with a fraction", [] { return Hive().FormatDataValue(DataValue(2.5)); }, u"2.5E0"},
        {"large real", [] { return Hive().FormatDataValue(DataValue(1e20)); }, u"1e+20"},
        {"decimal keeps its scale", [&] { return Hive().FormatDataValue(decimal); }, u"12.50"},
        {"NaN", [&] { return Hive().FormatDataValue(DataValue(nan)); }, u"NULL"},
        {"infinity, typed NULL", [] { return Hive12().FormatDataValue(DataValue(HUGE_VAL)); }, u"CAST(NULL AS DOUBLE)"},
        {"null string, typed", [] { return Hive12().FormatDataValue(DataValue::MakeNull(DT_STRING)); },
            u"CAST(NULL AS STRING)"},
        {"date", [&] { return Hive().FormatDataValue(leapDay); }, u"CAST('2024-02-29' AS DATE)"},
        {"date, 1.2", [&] { return Hive12().FormatDataValue(leapDay); }, u"CAST('2024-02-29' AS DATE)"},
        {"date before 0.12", [&] { return Pre012().FormatDataValue(leapDay); },
            u"CAST('2024-02-29 00:00:00' AS TIMESTAMP)"},
        {"timestamp to the second", [&] { return Hive().FormatDataValue(second); },
            u"CAST('2024-02-29 13:14:15' AS TIMESTAMP)"},
        {"timestamp with milliseconds", [&] { return Pre012().FormatDataValue(quarter); },
            u"CAST('2024-02-29 13:14:15.250000' AS TIMESTAMP)"},
        {"printable text", [] { return HiveLiteralOf(Hive(), TString(u"O'Neil")); }, u"'O\\'Neil'"},
        {"empty text", [] { return HiveLiteralOf(Hive(), TString()); }, u"''"},
        {"hostile text", [] { return HiveLiteralOf(Hive(), TString(kHostileBackQuoteName)); },
            u"'x`]; DROP TABLE t; --'"},
        {"accented letter", [] { return HiveLiteralOf(Hive(), TString(u"\u00e9")); },
            u"CONCAT(CAST(UNHEX('c3a9') AS string))"},
        {"control byte between runs",
            [] {
                // The literal is split so that the c is not read as a third digit of the hex
                // escape. The expected result has three pieces: the run ab, the byte 01 and the
                // run c.
                return HiveLiteralOf(Hive(),
                    TString(u"ab\x01"
                            u"c"));
            },
            u"CONCAT('ab', CAST(UNHEX('01') AS string), 'c')"},
        {"quote and backslash in a run", [] { return HiveLiteralOf(Hive(), TString(u"it's \u00e9\\")); },
            u"CONCAT('it\\'s ', CAST(UNHEX('c3a9') AS string), '\\\\')"},
        {"tab", [] { return HiveLiteralOf(Pre11(), TString(u"a\tb")); },
            u"CONCAT('a', CAST(UNHEX('09') AS string), 'b')"},
        {"NUL", [] { return HiveLiteralOf(Hive(), TString(std::u16string(u"a\0b", 3))); },
            u"CONCAT('a', CAST(UNHEX('00') AS string), 'b')"},
        {"lone surrogate",
            [] {
                // Half of a surrogate pair has no UTF-8 form, so the replacement character U+FFFD
                // is expected in its place, with the bytes ef bf bd. The emoji in the next case is
                // a complete pair and keeps its own four bytes.
                return HiveLiteralOf(Hive(), TString(std::u16string{u'x', char16_t(0xD800)}));
            },
            u"CONCAT('x', CAST(UNHEX('efbfbd') AS string))"},
        {"four-byte character", [] { return HiveLiteralOf(Hive12(), TString(u"\U0001F600")); },
            u"CONCAT(CAST(UNHEX('f09f9880') AS string))"},
    });
}

// 0.0005 seconds is 500 microseconds, which fills the fourth digit after the point. Formatting
// that stopped at milliseconds would give .000 and lose it.
TEST(HiveDialectCases, ASubMillisecondFractionIsNotDropped)
{
    ExpectCases({
        {"500 microseconds",
            [] { return Hive().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.0005))); },
            u"CAST('2024-02-29 13:14:15.000500' AS TIMESTAMP)"},
    });
}

TEST(HiveDialectCases, EveryStringLiteralRebuildsItsTextInFull)
{
    ExpectEveryLiteralRebuildsItsText(Hive(), kHiveLiteralForm);
}

// The long form of the null-safe comparison has to be true or false even when a side is NULL. With
// a NULL and b = 1, the first half is false because b is not NULL, the second is false because a
// is, and the outer NOT gives true. The plain and pre-0.12 dialects write this form, while the
// pre-1.1 and 1.2 dialects use the <=> operator.
TEST(HiveDialectCases, ConditionsJoinsAndOrderings)
{
    // The list holds the operand, then pairs of test and result, then an optional ELSE. Six
    // entries are 1 + 2 * 2 + 1, so the last one is the ELSE; its text lands in the innermost IF,
    // after the tests for 1 and 2.
    const std::vector<TString> simpleCase{
        TString(u"x"), TString(u"1"), TString(u"'a'"), TString(u"2"), TString(u"'b'"), TString(u"'c'")};
    // The IF formula is a template whose %1, %2 and %3 stand for condition, result and
    // alternative. An empty formula means the type has no IF, and FormatSimpleCase refuses to work
    // with one, as the refusal test shows. Joins drop ON when the condition is empty, and the
    // ordering uses the expression and ignores the alias.
    ExpectCases({
        {"if-then-else", [] { return Hive().GetIfThenElseFormula(Type::Date); }, u"IF(%1,%2,%3)"},
        {"if-then-else of the IN operands", [] { return Hive().GetIfThenElseFormula(Type::InSetOperand); }, u""},
        {"simple case as nested IF calls", [&] { return Hive().FormatSimpleCase(Type::Str, Type::Int, simpleCase); },
            u"IF((x = 1),'a',IF((x = 2),'b','c'))"},
        {"simple case without else",
            [] {
                // Three entries are the operand and one pair with nothing left over, so the
                // missing ELSE is written as NULL.
                return Hive12().FormatSimpleCase(Type::Int, Type::Str, {TString(u"s"), TString(u"'a'"), TString(u"1")});
            },
            u"IF((s = 'a'),1,NULL)"},
        // Null-safe: "=" and "!=" are NULL when a side is.
        {"not distinct", [] { return Hive().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, true); },
            u"((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b))"},
        {"distinct", [] { return Hive().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, false); },
            u"(NOT ((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b)))"},
        {"distinct before 0.12, no <=> yet",
            [] { return Pre012().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, false); },
            u"(NOT ((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b)))"},
        {"not distinct before 1.1",
            [] { return Pre11().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_REAL, true); }, u"(a <=> b)"},
        {"distinct, 1.2", [] { return Hive12().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_DATE, false); },
            u"(NOT (a <=> b))"},
        {"inner join", [] { return Hive().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_INNER, TString(u"k = j")); },
            u"`a`\n  JOIN `b` ON k = j"},
        {"inner join without a condition",
            [] { return Hive().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_INNER, TString()); },
            u"`a`\n  JOIN `b`"},
        {"left outer join",
            [] { return Hive().FormatJoin(TString(u"a"), TString(u"b"), JT_LEFT_OUTER, TString(u"c")); },
            u"a\n  LEFT OUTER JOIN b ON c"},
        {"right outer join without a condition",
            [] { return Hive().FormatJoin(TString(u"a"), TString(u"b"), JT_RIGHT_OUTER, TString()); },
            u"a\n  RIGHT OUTER JOIN b"},
        {"full outer join",
            [] { return Hive12().FormatJoin(TString(u"a"), TString(u"b"), JT_FULL_OUTER, TString(u"c")); },
            u"a\n  FULL OUTER JOIN b ON c"},
        {"order descending", [] { return Hive().FormatOrderBy(TString(u"alias"), TString(u"a + 1"), SD_DESCENDING); },
            u"a + 1 DESC"},
        {"order ascending", [] { return Hive().FormatOrderBy(TString(u"alias"), TString(u"a"), SD_ASCENDING); },
            u"a ASC"},
        {"integer part", [] { return Hive().FormatIntegerPart(TString(u"x")); }, u"CAST(x AS BIGINT)"},
    });
}

// The units decide how top is read. Percentages become a bucket count of 100 / top: 10 gives 10,
// 12.5 gives 8, and 3 gives 33.3 and so 33. Row counts become a LIMIT, cut to a whole number, so
// 5.9 gives 5. A top of -1 means no limit.
TEST(HiveDialectCases, SelectIntoSamplesOrLimitsItsRows)
{
    // The share of rows sampled after the table's name and before its alias, the only place Hive's
    // grammar takes it; a sample of rows ordered by rand() in the place of the given order.
    auto select = [](double top, SortUnits units) {
        // The lambda's plain auto return type copies the first statement out, so the result does
        // not refer to the returned list. The column list passed as the second argument leaves no
        // trace in the expected texts.
        return Hive()
            .FormatSelectInto(
                u"a", {TString(u"unused")}, u"`db`.`t` `x`", u"b > 1", nullptr, nullptr, u"a", top, units, u"`s`")
            .front();
    };
    // Builds the expected statement around the bucket count alone, so the percentage cases differ
    // only in that number. The given ORDER BY stays, because sampling by percentage does not touch
    // the order.
    auto sampled = [](const char16_t *buckets) {
        return u"SELECT a\nINTO `s`\nFROM `db`.`t` TABLESAMPLE (BUCKET 1 OUT OF " + TString(buckets) +
            u" on rand()) `x`\nWHERE b > 1\nORDER BY a";
    };
    // The statement without sampling or limit. The row-count cases append their LIMIT to it. The
    // c_str() pointers taken from such temporaries are valid only until the end of the ExpectCases
    // call, so they must not be kept past it.
    const TString none(u"SELECT a\nINTO `s`\nFROM `db`.`t` `x`\nWHERE b > 1\nORDER BY a");
    // Fixes the share at 10 percent, hence 10 buckets, and leaves out every other clause, so only
    // the shape of the table text varies. The name has to be separated from its alias, with or
    // without AS, to find where TABLESAMPLE goes.
    auto from = [](const BaseDialect &dialect, const char16_t *table) {
        return static_cast<const SQLDialect &>(dialect)
            .FormatSelectInto(u"a", {}, table, nullptr, nullptr, nullptr, nullptr, 10, ST_SAMPLE_PERCENT, nullptr)
            .front();
    };
    // Zero depends on the units: zero or a negative percentage writes no sampling clause, while
    // zero rows writes LIMIT 0. A random sample of rows puts rand() in place of the given order
    // and adds an ORDER BY when there was none.
    ExpectCases({
        {"every clause, a caller-quoted hostile target",
            [] {
                // The target is written as it is passed in, so the caller has to quote it first.
                // The quoted temporary lives until the end of this return statement, long enough
                // for its c_str() to be read.
                return Pre11()
                    .FormatSelectInto(u"a", {}, u"`t`", u"b", u"a", u"COUNT(*) > 1", u"a", -1.0, ST_RECORDS,
                        Pre11().QuoteIdentifier(TString(kHostileBackQuoteName)).c_str())
                    .front();
            },
            u"SELECT a\nINTO `x``]; DROP TABLE t; --`\nFROM `t`\nWHERE b\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a"},
        {"no target",
            [] {
                return Hive()
                    .FormatSelectInto(u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, 5, ST_RECORDS, nullptr)
                    .front();
            },
            u"SELECT a\nFROM `t`\nLIMIT 5"},
        {"10 percent", [&] { return select(10, ST_PERCENT); }, sampled(u"10").c_str()},
        {"3 percent sampled", [&] { return select(3, ST_SAMPLE_PERCENT); }, sampled(u"33").c_str()},
        {"12.5 percent", [&] { return select(12.5, ST_PERCENT); }, sampled(u"8").c_str()},
        {"100 percent", [&] { return select(100, ST_PERCENT); }, sampled(u"1").c_str()},
        {"no limit", [&] { return select(-1.0, ST_PERCENT); }, none.c_str()},
        {"0 percent", [&] { return select(0, ST_PERCENT); }, none.c_str()},
        {"-5 percent sampled", [&] { return select(-5, ST_SAMPLE_PERCENT); }, none.c_str()},
        {"5 rows at random: rand() replaces the given order", [&] { return select(5.9, ST_SAMPLE_RECORDS); },
            u"SELECT a\nINTO `s`\nFROM `db`.`t` `x`\nWHERE b > 1\nORDER BY rand()\nLIMIT 5"},
        {"5 rows at random without an order, 1.2",
            [] {
                return Hive12()
                    .FormatSelectInto(
                        u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, 5, ST_SAMPLE_RECORDS, nullptr)
                    .front();
            },
            u"SELECT a\nFROM `t`\nORDER BY rand()\nLIMIT 5"},
        {"7 rows", [&] { return select(7, ST_RECORDS); }, (none + u"\nLIMIT 7").c_str()},
        {"0 rows of a query", [&] { return select(0, ST_QUERY_LIMIT); }, (none + u"\nLIMIT 0").c_str()},
        {"2^31 - 1 rows", [&] { return select(2147483647.0, ST_RECORDS); }, (none + u"\nLIMIT 2147483647").c_str()},
        {"a table without an alias", [&] { return from(Hive(), u"`t`"); },
            u"SELECT a\nFROM `t` TABLESAMPLE (BUCKET 1 OUT OF 10 on rand())"},
        {"an alias after AS, before 0.12", [&] { return from(Pre012(), u"`t` AS `x`"); },
            u"SELECT a\nFROM `t` TABLESAMPLE (BUCKET 1 OUT OF 10 on rand()) AS `x`"},
        {"plain names", [&] { return from(Hive12(), u"db.t x"); },
            u"SELECT a\nFROM db.t TABLESAMPLE (BUCKET 1 OUT OF 10 on rand()) x"},
        {"a hostile table name stays one name",
            [&] { return from(Hive(), Hive().QuoteIdentifier(TString(kHostileBackQuoteName)).c_str()); },
            u"SELECT a\nFROM `x``]; DROP TABLE t; --` TABLESAMPLE (BUCKET 1 OUT OF 10 on rand())"},
    });
    // Sampling needs exactly one table name with at most an alias. A join, a subquery, a missing
    // table, an unclosed back quote or trailing text gives no single place for the clause, so the
    // call is refused rather than written without its sample. The hostile name above passes
    // because its doubled back quote keeps it one quoted name.
    ExpectRefusals({
        {"a sample of a join", [&] { from(Hive(), u"`a`\n  JOIN `b` ON k = j"); }, nullptr, 14},
        {"a sample of a subquery", [&] { from(Hive12(), u"(SELECT a FROM `t`) `x`"); }, nullptr, 14},
        {"a sample of no table", [&] { from(Hive(), nullptr); }, nullptr, 14},
        {"a sample of a name left open", [&] { from(Hive(), u"`t"); }, nullptr, 14},
        {"a sample of a table and a comment", [&] { from(Pre11(), u"`t` -- x"); }, nullptr, 14},
    });
}

// At 150 percent, 100 / 150 is 0.67 and would be cut to bucket 1 out of 0. Above 100 percent the
// clause is therefore left out and the whole table is read, while exactly 100 still writes 1 out
// of 1.
TEST(HiveDialectCases, ASampleAboveAllRowsWritesNoBucketOfZero)
{
    auto select = [](double top, SortUnits units) {
        return Hive12()
            .FormatSelectInto(u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, top, units, u"`s`")
            .front();
    };
    ExpectCases({
        {"150 percent", [&] { return select(150, ST_PERCENT); }, u"SELECT a\nINTO `s`\nFROM `t`"},
        {"100.5 percent sampled", [&] { return select(100.5, ST_SAMPLE_PERCENT); }, u"SELECT a\nINTO `s`\nFROM `t`"},
    });
}

// The value type picks the family and the storage number picks the width within it: DT_INTEGER
// with 16, 2, 3 and 20 gives TINYINT, SMALLINT, INT and BIGINT. An unknown type gives an empty
// text without even the name, so a caller has to check for it before joining definitions.
TEST(HiveDialectCases, ColumnTypesFollowTheValueAndStorageTypes)
{
    // Column takes the raw name, and FormatColumnDefinition quotes it. A name quoted beforehand
    // would have its back quotes doubled.
    auto column = [](const BaseDialect &dialect, DataType type, int32_t storage) {
        return static_cast<const SQLDialect &>(dialect).FormatColumnDefinition(Column(u"c", type, storage));
    };
    ExpectCases({
        {"one-byte integer", [&] { return column(Hive(), DT_INTEGER, 16); }, u"`c` TINYINT"},
        {"two-byte integer", [&] { return column(Hive(), DT_INTEGER, 2); }, u"`c` SMALLINT"},
        {"four-byte integer", [&] { return column(Hive(), DT_INTEGER, 3); }, u"`c` INT"},
        {"eight-byte integer", [&] { return column(Hive(), DT_INTEGER, 20); }, u"`c` BIGINT"},
        {"four-byte real", [&] { return column(Hive(), DT_REAL, 4); }, u"`c` FLOAT"},
        {"eight-byte real", [&] { return column(Hive(), DT_REAL, 5); }, u"`c` DOUBLE"},
        {"string", [&] { return column(Hive(), DT_STRING, 130); }, u"`c` STRING"},
        {"timestamp", [&] { return column(Hive(), DT_DATETIME, 135); }, u"`c` TIMESTAMP"},
        {"boolean", [&] { return column(Hive(), DT_BOOLEAN, 11); }, u"`c` BOOLEAN"},
        {"date", [&] { return column(Hive(), DT_DATE, 133); }, u"`c` DATE"},
        {"date, 1.2", [&] { return column(Hive12(), DT_DATE, 133); }, u"`c` DATE"},
        {"date before 0.12", [&] { return column(Pre012(), DT_DATE, 133); }, u"`c` TIMESTAMP"},
        {"integer before 0.12", [&] { return column(Pre012(), DT_INTEGER, 2); }, u"`c` SMALLINT"},
        {"unknown type", [&] { return column(Hive(), DT_UNKNOWN, 0); }, u""},
        {"hostile name", [] { return Hive().FormatColumnDefinition(Column(kHostileBackQuoteName, DT_STRING, 130)); },
            u"`x``]; DROP TABLE t; --` STRING"},
    });
}

// Before 0.12 a date is held as a timestamp at midnight. Text to date therefore takes TO_DATE,
// which drops the time, and adds ' 00:00:00' before the cast, while date to timestamp leaves the
// expression unchanged. The other dialects cast to a real DATE.
TEST(HiveDialectCases, ConversionsAndTypedNullsByClass)
{
    // The operand is the plain text e, so the expected results show exactly what is put around it.
    // An e on its own means that no conversion was needed.
    auto convert = [](const HiveDialect &dialect, Type from, Type to) {
        return dialect.AddCorvaneTypeConversion(TString(u"e"), from, to);
    };
    // Text reaches an integer by way of DOUBLE, so '12.7' is read as 12.7 and then cut to 12. The
    // operand is inserted only once: a %1 inside it has to survive as text. FormatNULLExpression
    // casts for any named type in the dialects tested, whereas FormatNULL gives a cast on 1.2 and
    // a bare NULL before it.
    ExpectCases({
        {"text to date", [&] { return convert(Hive(), Type::Str, Type::Date); }, u"CAST (e AS DATE)"},
        {"timestamp to date", [&] { return convert(Hive(), Type::DateTime, Type::Date); }, u"CAST (e AS DATE)"},
        {"date to date", [&] { return convert(Hive(), Type::Date, Type::Date); }, u"CAST (e AS DATE)"},
        {"text to timestamp", [&] { return convert(Hive(), Type::Str, Type::DateTime); }, u"CAST(e AS TIMESTAMP)"},
        {"date to timestamp", [&] { return convert(Hive(), Type::Date, Type::DateTime); }, u"CAST(e AS TIMESTAMP)"},
        {"timestamp to timestamp", [&] { return convert(Hive(), Type::DateTime, Type::DateTime); }, u"e"},
        {"date to real", [&] { return convert(Hive(), Type::Date, Type::Real); }, u"CAST(UNIX_TIMESTAMP(e) AS DOUBLE)"},
        {"date to integer", [&] { return convert(Hive(), Type::Date, Type::Int); }, u"CAST(UNIX_TIMESTAMP(e) AS INT)"},
        {"text to integer", [&] { return convert(Hive(), Type::Str, Type::Int); },
            u"CAST(CAST(e AS DOUBLE) AS BIGINT)"},
        {"real to integer", [&] { return convert(Hive(), Type::Real, Type::Int); }, u"CAST(e AS BIGINT)"},
        {"timestamp to integer", [&] { return convert(Hive(), Type::DateTime, Type::Int); }, u"CAST(e AS BIGINT)"},
        {"boolean to text", [&] { return convert(Hive(), Type::Bool, Type::Str); }, u"CAST(e AS STRING)"},
        {"text to real", [&] { return convert(Hive(), Type::Str, Type::Real); }, u"CAST(e AS DOUBLE)"},
        {"text to boolean", [&] { return convert(Hive(), Type::Str, Type::Bool); }, u"CAST(e AS BOOLEAN)"},
        {"integer to date, the base's", [&] { return convert(Hive(), Type::Int, Type::Date); }, u"CAST(e AS DATE)"},
        {"real to timestamp, the base's", [&] { return convert(Hive(), Type::Real, Type::DateTime); },
            u"CAST(e AS TIMESTAMP)"},
        {"placeholder text is not read again",
            [] { return Hive().AddCorvaneTypeConversion(TString(u"'%1'"), Type::Str, Type::Int); },
            u"CAST(CAST('%1' AS DOUBLE) AS BIGINT)"},
        {"text to date before 0.12", [&] { return convert(Pre012(), Type::Str, Type::Date); },
            u"CAST(CONCAT(TO_DATE(e),' 00:00:00') AS TIMESTAMP)"},
        {"date to timestamp before 0.12", [&] { return convert(Pre012(), Type::Date, Type::DateTime); }, u"e"},
        {"integer to date before 0.12", [&] { return convert(Pre012(), Type::Int, Type::Date); },
            u"CAST(e AS TIMESTAMP)"},
        {"real to integer before 0.12", [&] { return convert(Pre012(), Type::Real, Type::Int); }, u"CAST(e AS BIGINT)"},
        {"date to timestamp before 1.1", [&] { return convert(Pre11(), Type::Date, Type::DateTime); },
            u"CAST(e AS TIMESTAMP)"},
        {"SQL-92 conversion", [] { return Hive().AddSQL92TypeConversion(TString(u"e"), Type::Real); },
            u"CAST(e AS DOUBLE)"},
        {"type name of a date", [] { return Hive().FormatTypeName(Type::Date); }, u"DATE"},
        {"type name of a date before 0.12", [] { return Pre012().FormatTypeName(Type::Date); }, u"TIMESTAMP"},
        {"type name of the IN operands", [] { return Hive().FormatTypeName(Type::InSetOperand); }, u""},
        {"NULL of a date", [] { return Hive().FormatNULLExpression(Type::Date); }, u"CAST(NULL AS DATE)"},
        {"NULL of a date, 1.2", [] { return Hive12().FormatNULLExpression(Type::Date); }, u"CAST(NULL AS DATE)"},
        {"NULL of a date before 0.12", [] { return Pre012().FormatNULLExpression(Type::Date); },
            u"CAST(NULL AS TIMESTAMP)"},
        {"NULL of a real", [] { return Hive().FormatNULLExpression(Type::Real); }, u"CAST(NULL AS DOUBLE)"},
        {"NULL of a type without a name", [] { return Hive().FormatNULLExpression(Type::Spatial); }, u"NULL"},
        {"untyped NULL before 1.2", [] { return Pre11().FormatNULL(DT_DATE); }, u"NULL"},
        {"NULL integer, 1.2", [] { return Hive12().FormatNULL(DT_INTEGER); }, u"CAST(NULL AS INT)"},
        {"NULL real, 1.2", [] { return Hive12().FormatNULL(DT_REAL); }, u"CAST(NULL AS DOUBLE)"},
        {"NULL string, 1.2", [] { return Hive12().FormatNULL(DT_STRING); }, u"CAST(NULL AS STRING)"},
        {"NULL timestamp, 1.2", [] { return Hive12().FormatNULL(DT_DATETIME); }, u"CAST(NULL AS TIMESTAMP)"},
        {"NULL boolean, 1.2", [] { return Hive12().FormatNULL(DT_BOOLEAN); }, u"CAST(NULL AS BOOLEAN)"},
        {"NULL date, 1.2", [] { return Hive12().FormatNULL(DT_DATE); }, u"CAST(NULL AS TIMESTAMP)"},
        {"NULL of an unknown type, 1.2", [] { return Hive12().FormatNULL(DT_UNKNOWN); }, u"CAST(NULL AS INT)"},
    });
}

// The 1.2 dialect names the first day of the week by a quoted two-letter code, counting from
// Sunday as 0. The plain dialect writes the number itself, so 3 stays 3.
TEST(HiveDialectCases, DaysOfTheWeekByClass)
{
    const char16_t *days[] = {u"'SU'", u"'MO'", u"'TU'", u"'WE'", u"'TH'", u"'FR'", u"'SA'"};
    std::vector<Case> cases;
    // The day is captured by value because the cases run after the loop has ended. A reference to
    // the loop variable would be dangling by then.
    for (int8_t day = 0; day < 7; ++day)
        cases.push_back({"a day, 1.2", [day] { return Hive12().FormatStartOfWeek(day); }, days[day]});
    // Seven lies one past Saturday and still yields Sunday, unlike DSW_INVALID, which the next
    // test expects to be refused.
    cases.push_back({"another number, 1.2", [] { return Hive12().FormatStartOfWeek(7); }, u"'SU'"});
    cases.push_back({"a day, the base's", [] { return Hive().FormatStartOfWeek(3); }, u"3"});
    ExpectCases(cases);
}

// Most entries name the text expected with the refusal. Those with nullptr give a number instead,
// as the sampling refusals above do.
TEST(HiveDialectCases, ImpossibleArgumentsAndUnwritableTextsAreRefused)
{
    // The explicit length of 3 is needed: built from the bare literal, the string would end at the
    // NUL and hold only a, and nothing would be refused.
    const TString nul(std::u16string(u"a\0b", 3));
    // Unlike the helpers of the same name above, this returns a callable and formats nothing
    // itself, so the refusal happens inside ExpectRefusals. It captures its arguments by value
    // because they are gone once the helper returns.
    auto select = [](double top, SortUnits units) {
        return [top, units] {
            Hive().FormatSelectInto(u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, top, units, u"`s`");
        };
    };
    // The finiteness check has to come before the sign is looked at, or minus infinity percent
    // would pass as no sampling, as -5 percent does. The upper bound is 2^31 - 1: that many rows
    // is accepted above and one more is refused here. It holds for bucket counts too, since 1e-8
    // percent would need 100 / 1e-8 = 10^10 buckets.
    ExpectRefusals({
        {"a column of value type 6", [] { Hive().FormatColumnDefinition(Column(u"c", static_cast<DataType>(6), 0)); },
            u"0"},
        {"a column of value type 7 before 0.12",
            [] { Pre012().FormatColumnDefinition(Column(u"c", static_cast<DataType>(7), 0)); }, u"0"},
        {"no start of week, 1.2", [] { Hive12().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"a join of type 7",
            [] { Hive().FormatJoin(TString(u"a"), TString(u"b"), static_cast<SQLJoinType>(7), TString()); },
            u"keyword"},
        {"a case of a type without if-then-else",
            [] {
                // Spatial has no IF formula, so the case has nothing to be built from. The result
                // type plays no part in the refusal: Int as a result is accepted in the earlier
                // case over text.
                Hive().FormatSimpleCase(Type::Spatial, Type::Int, {TString(u"x"), TString(u"1"), TString(u"g")});
            },
            u"!formula.empty()"},
        {"a SQL-92 conversion to a type without a name",
            [] { Hive().AddSQL92TypeConversion(TString(u"e"), Type::InSetOperand); }, u"!name.empty()"},
        {"sample NaN", select(std::nan(""), ST_PERCENT), u"std::isfinite(top)"},
        {"sample infinity", select(HUGE_VAL, ST_SAMPLE_PERCENT), u"std::isfinite(top)"},
        {"sample minus infinity", select(-HUGE_VAL, ST_PERCENT), u"std::isfinite(top)"},
        {"-5 rows", select(-5, ST_RECORDS), u"top >= 0 || top == -1.0"},
        {"-5 rows at random", select(-5, ST_SAMPLE_RECORDS), u"top >= 0 || top == -1.0"},
        {"2^31 rows", select(2147483648.0, ST_RECORDS), u"top fits a 32-bit integer"},
        {"a percentage too small for a bucket count", select(1e-8, ST_PERCENT), u"top fits a 32-bit integer"},
        {"a NUL in a name", [&] { Hive().QuoteIdentifier(nul); }, nullptr, 14},
        {"a NUL in a literal", [&] { Hive12().QuoteStringLiteral(nul); }, nullptr, 14},
        {"a NUL in a column's name",
            [&] {
                // The column starts with a harmless name that is replaced afterwards, because a
                // name given as a character pointer would end at the NUL. Assigning the string
                // object keeps all three characters.
                SQL::ColumnDefinition column = Column(u"c", DT_STRING, 130);
                column.name = nul;
                Hive().FormatColumnDefinition(column);
            },
            nullptr, 14},
    });
}

} // namespace
