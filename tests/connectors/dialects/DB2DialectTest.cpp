// The DB2 dialects' own texts: the classes and their instances, the territory collations, names,
// literals, NULLs, joins, columns and inserted values, the date-part keywords, and the statements
// (SELECT INTO with its samples and SESSION targets, tables from queries, CREATE TABLE, the
// explain plan and the isolation level). No DB2 server runs here: the texts are those the
// servers are to receive.
#include "connectors/db2/DB2Dialect.h"
#include "connectors/db2/BigSQLDialect.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>
#include <set>

namespace DB2DialectTests {

using namespace DialectCases;

// Compares the SQL written by four related dialects, DB2, 9.7, z/OS and BigSQL, with exact texts,
// and checks which arguments they refuse. Four accessors return the shared instances as DB2Dialect
// references, and kClasses lists them so that a test can loop over the whole family where they
// must agree. Statement lists are flattened by Joined(), so the number of statements and their
// order are part of what is compared. The cases are lambdas that run inside ExpectCases or
// ExpectRefusals, so what they capture by reference has to live until that call returns. Nothing
// is sent to a server.
const DB2Dialect &Db2()
{
    return *DB2Dialect::Singleton();
}
const DB2Dialect &Cobra97()
{
    return *DB2Cobra97Dialect::Singleton();
}
// This class derives from the 9.7 dialect, as the casts in the first test confirm, so a change
// made for 9.7 reaches z/OS unless z/OS overrides it.
const DB2Dialect &ZOS()
{
    return *DB2ZOSDialect::Singleton();
}
// BigSQL inherits from DB2 without passing through 9.7, so it follows DB2 where those two differ,
// for example in joins without a condition.
const DB2Dialect &BigSQL()
{
    return *BigSQLDialect::Singleton();
}

// Holds a function instead of a reference, so building the static table below creates no dialect.
// The instance is first asked for when a test calls dialect().
struct Db2Class
{
    const char *name;
    const DB2Dialect &(*dialect)();
};

// Every class that inherits DB2's statements.
const Db2Class kClasses[] = {{"DB2", &Db2}, {"9.7", &Cobra97}, {"z/OS", &ZOS}, {"BigSQL", &BigSQL}};

// Puts each statement in brackets, so that two statements cannot be mistaken for one long text: a
// declaration followed by an insert reads [DECLARE ...][INSERT ...]. An empty list gives an empty
// text.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += u"[" + statement + u"]";
    return joined;
}

// The new Tuple goes straight into the reference-counted pointer that is returned, so the caller
// has nothing to delete. Values must be in the order of the insert's columns.
RefCntPtr<Tuple> Row(std::vector<DataValue> values)
{
    return new Tuple(std::move(values));
}

TEST(DB2Dialect, EachClassIsOneInstanceOfItsOwnWithDB2sAggregations)
{
    // Number 10 is absent on purpose of the comparison below, which takes it out of the z/OS set
    // first; for the other three classes its presence would be a failure.
    const std::set<int> aggregations{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27,
        28, 29, 30, 31, 32, 33, 39, 41};
    for (size_t index = 0; index < std::size(kClasses); ++index) {
        const DB2Dialect &dialect = kClasses[index].dialect();
        SCOPED_TRACE(kClasses[index].name);
        // Calls the accessor a second time and compares addresses, which a Singleton that built a
        // new object on each call would fail.
        EXPECT_EQ(&dialect, &kClasses[index].dialect());
        EXPECT_EQ(dialect.GetClass(), TString(DB2Constants::valueClassAttr));
        EXPECT_EQ(dialect.GetVersion(), VersionNumber());
        EXPECT_EQ(dialect.GetMaxIdentifierLength(), 30);
        // z/OS gains the median (10) only when the connection adds it.
        std::set<int> supported = dialect.GetSupportedAggTypes();
        // Works on the local copy, so the dialect keeps its set. Erasing a number that is not
        // there does nothing, so the comparison holds whether or not the median has been added by
        // the time this test runs.
        if (&dialect == &ZOS())
            supported.erase(10);
        EXPECT_EQ(supported, aggregations);
        // Compares with the classes earlier in the table, which covers the six pairs of the four
        // instances once each. Two classes sharing one inherited instance would be caught here.
        for (size_t other = 0; other < index; ++other)
            EXPECT_NE(&dialect, &kClasses[other].dialect());
    }
    // These two casts pin the inheritance itself: z/OS is a 9.7 dialect and BigSQL is not.
    EXPECT_NE(dynamic_cast<const DB2Cobra97Dialect *>(&ZOS()), nullptr);
    EXPECT_EQ(dynamic_cast<const DB2Cobra97Dialect *>(&BigSQL()), nullptr);
}

TEST(DB2Dialect, TheTerritoryAndCountryCodeGiveTheCollation)
{
    struct Territory
    {
        const char *name;
        TString territory;
        // Half of the key. Neither this code nor the territory is enough alone: code 7 belongs to
        // both KZ and RU, and CA gives English with 1 but French with 2.
        int32_t countryCode;
        const char16_t *collation;
    };
    // The territory matches without regard to case, but as a whole: "us" is found, "US " with a
    // blank is not. A pair that matches no row falls back to LEN_RUS without an error, so CA with
    // 3 gives United States English, not one of the Canadian rows.
    const Territory territories[] = {
        {"US", TString(u"US"), 1, u"LEN_RUS"},
        {"us in lower case", TString(u"us"), 1, u"LEN_RUS"},
        {"French Canada", TString(u"CA"), 2, u"LFR_RCA"},
        {"English Canada", TString(u"ca"), 1, u"LEN_RCA"},
        {"Latin America, its one three-letter territory", TString(u"Lat"), 3, u"LES_RMX"},
        {"Latin America in upper case", TString(u"LAT"), 3, u"LES_RMX"},
        {"Kazakhstan and Russia share a country code", TString(u"KZ"), 7, u"LKK_RKZ"},
        {"Russia", TString(u"ru"), 7, u"LRU_RRU"},
        {"Serbia, with its script", TString(u"SP"), 381, u"LSR_RCS_ZCYRL"},
        {"Taiwan, with its script", TString(u"TW"), 88, u"LZH_RTW_ZHANT"},
        {"Vietnam, the last row", TString(u"VN"), 84, u"LVI_RVN"},
        {"Albania, the first row", TString(u"AL"), 355, u"LSQ_RAL"},
        {"Canada with another country code", TString(u"CA"), 3, u"LEN_RUS"},
        {"a territory the table lacks", TString(u"XX"), 1, u"LEN_RUS"},
        {"no territory", TString(), 1, u"LEN_RUS"},
        {"a country code without its territory", TString(), 49, u"LEN_RUS"},
        {"a territory with a blank", TString(u"US "), 1, u"LEN_RUS"},
        {"a negative country code", TString(u"US"), -1, u"LEN_RUS"},
        {"the largest country code", TString(u"DE"), std::numeric_limits<int32_t>::max(), u"LEN_RUS"},
        {"a NUL in the territory", TString(u"US\0", 3), 1, u"LEN_RUS"},
        {"10,000 characters", TString(10000, u'U'), 1, u"LEN_RUS"},
    };
    for (const Territory &territory : territories) {
        SCOPED_TRACE(territory.name);
        // The lookup is repeated for the four classes because they are to share one table, and a
        // failure names the class.
        for (const Db2Class &db2Class : kClasses) {
            const Collation collation =
                db2Class.dialect().GetTerritoryCollation(territory.territory, territory.countryCode);
            EXPECT_EQ(collation.GetName().toUtf8(), TString(territory.collation).toUtf8()) << db2Class.name;
            EXPECT_EQ(collation.GetCaseOpt(), Collation::CaseDefault);
        }
    }
}

// The 54 rows in the order they are registered: each one's pair gives its collation.
TEST(DB2Dialect, EveryTerritoryRowGivesItsCollation)
{
    struct Territory
    {
        const char16_t *territory;
        int32_t countryCode;
        const char16_t *collation;
    };
    // Both columns of the key repeat somewhere: CA has two rows, and the codes 1 and 7 belong to
    // two territories each. A table keyed by one column alone would lose rows.
    const Territory rows[] = {{u"AL", 355, u"LSQ_RAL"}, {u"AA", 785, u"LAR_REG"}, {u"AU", 61, u"LEN_RAU"},
        {u"AT", 43, u"LDE_RAT"}, {u"BY", 375, u"LBE_RBY"}, {u"BE", 32, u"LFR_RBE"}, {u"BG", 359, u"LBG_RBG"},
        {u"BR", 55, u"LPT_RBR"}, {u"CA", 1, u"LEN_RCA"}, {u"CA", 2, u"LFR_RCA"}, {u"CN", 86, u"LZH_RCN"},
        {u"HR", 385, u"LHR_RHR"}, {u"CZ", 421, u"LCS_RCZ"}, {u"DK", 45, u"LDA_RDK"}, {u"EE", 372, u"LET_REE"},
        {u"FI", 358, u"LFI_RFI"}, {u"MK", 389, u"LMK_RMK"}, {u"FR", 33, u"LFR_RFR"}, {u"DE", 49, u"LDE_RDE"},
        {u"GR", 30, u"LEL_RGR"}, {u"HU", 36, u"LHU_RHU"}, {u"IS", 354, u"LIS_RIS"}, {u"IN", 91, u"LHI_RIN"},
        {u"ID", 62, u"LID_RID"}, {u"IE", 353, u"LEN_RIE"}, {u"IL", 972, u"LHE_RIL"}, {u"IT", 39, u"LIT_RIT"},
        {u"JP", 81, u"LJA_RJP"}, {u"KR", 82, u"LKO_RKR"}, {u"KZ", 7, u"LKK_RKZ"}, {u"Lat", 3, u"LES_RMX"},
        {u"LV", 371, u"LLV_RLV"}, {u"LT", 370, u"LLT_RLT"}, {u"NL", 31, u"LNL_RNL"}, {u"NZ", 64, u"LEN_RNZ"},
        {u"NO", 47, u"LNO_RNO"}, {u"PL", 48, u"LPL_RPL"}, {u"PT", 351, u"LPT_RPT"}, {u"RO", 40, u"LRO_RRO"},
        {u"RU", 7, u"LRU_RRU"}, {u"SP", 381, u"LSR_RCS_ZCYRL"}, {u"SK", 422, u"LSK_RSK"}, {u"SI", 386, u"LSL_RSI"},
        {u"ZA", 27, u"LEN_RZA"}, {u"ES", 34, u"LES_RES"}, {u"SE", 46, u"LSV_RSE"}, {u"CH", 41, u"LDE_RCH"},
        {u"TW", 88, u"LZH_RTW_ZHANT"}, {u"TH", 66, u"LTH_RTH"}, {u"TR", 90, u"LTR_RTR"}, {u"GB", 44, u"LEN_RGB"},
        {u"UA", 380, u"LUK_RUA"}, {u"US", 1, u"LEN_RUS"}, {u"VN", 84, u"LVI_RVN"}};
    // Guards the copy in this test: a row dropped here by accident would otherwise just go
    // unchecked.
    ASSERT_EQ(std::size(rows), 54u);
    std::set<TString> collations;
    for (const Territory &row : rows) {
        SCOPED_TRACE(TString(row.territory).toUtf8());
        EXPECT_EQ(Db2().GetTerritoryCollation(TString(row.territory), row.countryCode).GetName().toUtf8(),
            TString(row.collation).toUtf8());
        // The same territory one code off is another pair.
        const Collation neighbour = Db2().GetTerritoryCollation(TString(row.territory), row.countryCode + 1000);
        // Adding 1000 leaves the table for certain: the largest code in it is 972 and the smallest
        // shifted one is 1001. The lookup must then give the default, which shows that the code is
        // not ignored.
        EXPECT_EQ(neighbour.GetName(), TString(u"LEN_RUS"));
        collations.insert(TString(row.collation));
    }
    // No two rows share a collation.
    EXPECT_EQ(collations.size(), 54u);
}

TEST(DB2DialectCases, NamesAndLiteralsAreOneTokenWhateverTheyHold)
{
    // The quoting character is doubled wherever it occurs inside, so a name or literal cannot end
    // early: a"b becomes "a""b" and O'Neil becomes 'O''Neil'. The other kind of quote, a back
    // quote and a backslash are left as they are, because none of them ends the token.
    ExpectCases({
        {"a name", [] { return Db2().QuoteIdentifier(TString(u"Order Total")); }, u"\"Order Total\""},
        {"a name with a double quote doubled", [] { return Cobra97().QuoteIdentifier(TString(u"a\"b")); },
            u"\"a\"\"b\""},
        {"a hostile name", [] { return ZOS().QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"a hostile back-quoted name", [] { return BigSQL().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"a qualified name",
            [] {
                // The parts are quoted one by one and joined with a dot outside the quotes.
                // Quoting the joined text instead would make a single name that contains a dot.
                return Db2().QuoteQualifiedName(QualifiedName({TString(u"SESSION"), TString(kHostileName)}));
            },
            u"\"SESSION\".\"x\"\"]; DROP TABLE t; --\""},
        {"a literal with a quote doubled", [] { return Db2().QuoteStringLiteral(TString(u"O'Neil")); }, u"'O''Neil'"},
        {"a literal ending a statement", [] { return ZOS().QuoteStringLiteral(TString(u"'); DROP TABLE t; --")); },
            u"'''); DROP TABLE t; --'"},
        {"a literal of a hostile name", [] { return BigSQL().QuoteStringLiteral(TString(kHostileName)); },
            u"'x\"]; DROP TABLE t; --'"},
        {"a backslash is no escape", [] { return Db2().QuoteStringLiteral(TString(u"a\\'b")); }, u"'a\\''b'"},
        {"a string value through the literal writer",
            [] { return Cobra97().FormatDataValue(DataValue(Collation(), TString(u"it's"))); }, u"'it''s'"},
        {"a mangled name cut to 30 characters",
            [] {
                // The case table compares texts, so the length is turned into one. The 30 agrees
                // with GetMaxIdentifierLength. In the mangled hostile name below, characters other
                // than letters and digits each become an underscore: the quote, bracket, semicolon
                // and blank after x give four.
                return TString::number(
                    static_cast<unsigned long long>(Db2().MangleIdentifier(TString(200, u'A')).size()));
            },
            u"30"},
        {"a mangled hostile name", [] { return Db2().MangleIdentifier(TString(kHostileName)); },
            u"x____DROP_TABLE_t____"},
    });
}

TEST(DB2DialectCases, NullsTruthValuesAndJoins)
{
    // Kept in a vector because the joins are appended further down. The NULL of a boolean is a
    // comparison, not a bare cast, since it has to stand where a condition is expected; 0 = NULL
    // is neither true nor false. Types without a cast of their own fall back to an untyped NULL.
    std::vector<Case> cases{
        {"NULL integer", [] { return Db2().FormatNULL(DT_INTEGER); }, u"CAST(NULL AS INTEGER)"},
        {"NULL real", [] { return Cobra97().FormatNULL(DT_REAL); }, u"CAST(NULL AS DOUBLE)"},
        {"NULL string", [] { return ZOS().FormatNULL(DT_STRING); }, u"CAST(NULL AS CHAR)"},
        {"NULL date-time", [] { return Db2().FormatNULL(DT_DATETIME); }, u"CAST(NULL AS TIMESTAMP)"},
        {"NULL boolean, a condition", [] { return BigSQL().FormatNULL(DT_BOOLEAN); }, u"(0 = CAST(NULL AS SMALLINT))"},
        {"NULL date", [] { return Db2().FormatNULL(DT_DATE); }, u"CAST(NULL AS DATE)"},
        {"NULL of type 8 as an integer", [] { return Db2().FormatNULL(DT_UNKNOWN); }, u"CAST(NULL AS INTEGER)"},
        {"NULL of type 6, untyped", [] { return Db2().FormatNULL(static_cast<DataType>(6)); }, u"NULL"},
        {"NULL of type 7, untyped", [] { return ZOS().FormatNULL(static_cast<DataType>(7)); }, u"NULL"},
        {"NULL of type 9, untyped", [] { return Db2().FormatNULL(static_cast<DataType>(9)); }, u"NULL"},
        {"NULL of type 255, untyped", [] { return Db2().FormatNULL(static_cast<DataType>(255)); }, u"NULL"},
        {"a NULL value of its type", [] { return Db2().FormatDataValue(DataValue::MakeNull(DT_DATE)); },
            u"CAST(NULL AS DATE)"},
        {"true", [] { return Db2().FormatTrueFalse(true); }, u"(1=1)"},
        {"false", [] { return ZOS().FormatTrueFalse(false); }, u"(1=0)"},
        {"join with a condition, DB2",
            [] { return Db2().FormatJoin(TString(u"a"), TString(u"b"), JT_INNER, TString(u"a.x = b.x")); },
            u"a\n  INNER JOIN b ON a.x = b.x"},
        {"join with a condition, 9.7",
            [] { return Cobra97().FormatJoin(TString(u"a"), TString(u"b"), JT_LEFT_OUTER, TString(u"a.x = b.x")); },
            u"a\n  LEFT OUTER JOIN b ON a.x = b.x"},
    };
    // Without a condition DB2 and BigSQL pass 1=1; 9.7 and z/OS pass none, and the platform writes
    // its own.
    const TString platform = SQLDialect(TString(u"plain"), VersionNumber(), true)
                                 .FormatJoin(TString(u"a"), TString(u"b"), JT_FULL_OUTER, TString());
    // The expected pointers for 9.7 and z/OS point into the string platform, so it must stay
    // unchanged and alive until ExpectCases has run.
    const struct
    {
        const Db2Class &db2Class;
        const char16_t *expected;
    } joins[] = {{kClasses[0], u"a\n  FULL OUTER JOIN b ON 1=1"}, {kClasses[1], platform.c_str()},
        {kClasses[2], platform.c_str()}, {kClasses[3], u"a\n  FULL OUTER JOIN b ON 1=1"}};
    for (const auto &join : joins) {
        // The loop variable is a reference, so the lambda's capture refers to the array element,
        // which outlives the loop. With a copy as loop variable the lambda would refer to an
        // object that is gone when the cases run.
        cases.push_back({join.db2Class.name,
            [&join] {
                return join.db2Class.dialect().FormatJoin(TString(u"a"), TString(u"b"), JT_FULL_OUTER, TString());
            },
            join.expected});
    }
    ExpectCases(cases);
    // Pins the platform's text as well: its (1=1) has parentheses and DB2's 1=1 has none, so the
    // join cases really tell the two paths apart.
    EXPECT_EQ(platform, TString(u"a\n  FULL OUTER JOIN b ON (1=1)"));
}

TEST(DB2DialectCases, LiteralsOfDatesTimesAndBooleans)
{
    // Fractions of a second appear when they are not zero, with six digits: 0.25 is written
    // .250000 and one microsecond .000001. The last microsecond of 9999 must not round up, since
    // that would lead to a year of five digits. The smallest 64-bit integer checks that the sign
    // is not handled by negating the value, which would overflow.
    ExpectCases({
        {"true", [] { return Db2().FormatDataValue(DataValue(true)); }, u"1"},
        {"false", [] { return BigSQL().FormatDataValue(DataValue(false)); }, u"0"},
        {"a date", [] { return Db2().FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE)); },
            u"DATE('2024-02-29')"},
        {"the first date", [] { return ZOS().FormatDataValue(DataValue(DateTime(1, 1, 1), DT_DATE)); },
            u"DATE('0001-01-01')"},
        {"a date-time on the second", [] { return Db2().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7))); },
            u"TIMESTAMP('2024-02-29 13:45:07')"},
        {"a date-time with a fraction",
            [] { return Cobra97().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.25))); },
            u"TIMESTAMP('2024-02-29 13:45:07.250000')"},
        {"a date-time one microsecond past the second",
            [] { return BigSQL().FormatDataValue(DataValue(DateTime(1899, 12, 30, 0, 0, 0, 0.000001))); },
            u"TIMESTAMP('1899-12-30 00:00:00.000001')"},
        {"the last microsecond",
            [] { return Db2().FormatDataValue(DataValue(DateTime(9999, 12, 31, 23, 59, 59, 0.999999))); },
            u"TIMESTAMP('9999-12-31 23:59:59.999999')"},
        {"an integer", [] { return Db2().FormatDataValue(DataValue(std::numeric_limits<int64_t>::min())); },
            u"-9223372036854775808"},
        {"NaN, DB2", [] { return Db2().FormatDataValue(DataValue(std::nan(""))); }, u"CAST(NULL AS DOUBLE)"},
    });
}

TEST(DB2DialectCases, ColumnsAndInsertedValuesTakeDB2sTypes)
{
    // The definitions differ in the fields that the writer looks at. This one has a length and no
    // fixedLength, so it gives VARCHAR(40).
    SQL::ColumnDefinition wide = Column(u"w", DT_STRING, 130);
    wide.length = 40;
    SQL::ColumnDefinition fixed = Column(u"f", DT_STRING, 130);
    // This flag turns VARCHAR into CHAR, here CHAR(3).
    fixed.fixedLength = true;
    fixed.length = 3;
    SQL::ColumnDefinition flag = Column(u"b", DT_BOOLEAN, 11);
    // Adds NOT NULL to the column's definition. The insert of a NULL boolean below still writes a
    // typed NULL, because the value writer does not check the column's nullability.
    flag.nullable = false;
    // Both this column and the next are DT_DATETIME; only the number after it differs. With 134 a
    // value is written as TIME, with 135 as TIMESTAMP, so the data type alone is not enough to
    // choose the literal.
    const SQL::ColumnDefinition time = Column(u"t", DT_DATETIME, 134);
    const SQL::ColumnDefinition stamp = Column(u"ts", DT_DATETIME, 135);
    // The half second shows what each column type keeps: the TIME literal drops it and gives
    // 14:07:09, while TIMESTAMP writes 14:07:09.500000.
    const DataValue afternoon(DateTime(2024, 2, 29, 14, 7, 9, 0.5));
    ExpectCases({
        {"a wide string is stored narrow", [&] { return Db2().FormatColumnDefinition(wide); }, u"\"w\" VARCHAR(40)"},
        {"a fixed string", [&] { return ZOS().FormatColumnDefinition(fixed); }, u"\"f\" CHAR(3)"},
        {"a boolean as SMALLINT", [&] { return BigSQL().FormatColumnDefinition(flag); }, u"\"b\" SMALLINT NOT NULL"},
        {"a date-time as the base writes it", [&] { return Cobra97().FormatColumnDefinition(stamp); },
            u"\"ts\" TIMESTAMP"},
        {"an integer as the base writes it", [] { return Db2().FormatColumnDefinition(Column(u"i", DT_INTEGER, 3)); },
            u"\"i\" INTEGER"},
        {"a hostile column name", [] { return Db2().FormatColumnDefinition(Column(kHostileName, DT_DATE, 133)); },
            u"\"x\"\"]; DROP TABLE t; --\" DATE"},
        {"an index",
            [] {
                // The index's name comes first and the table's second, and both may be qualified.
                // They are quoted separately from the column, so either can hold quotes or
                // semicolons.
                return Db2().FormatCreateIndex(QualifiedName({TString(u"s"), TString(kHostileBackQuoteName)}),
                    QualifiedName({TString(kHostileName)}), Column(u"c", DT_INTEGER, 20));
            },
            u"CREATE INDEX \"s\".\"x`]; DROP TABLE t; --\" ON \"x\"\"]; DROP TABLE t; --\" (\"c\")"},
        {"a date-time into a TIME column", [&] { return Db2().FormatInsertDataValue(afternoon, time); },
            u"TIME('14:07:09')"},
        {"a NULL into a TIME column",
            [&] { return ZOS().FormatInsertDataValue(DataValue::MakeNull(DT_DATETIME), time); }, u"CAST(NULL AS TIME)"},
        {"an error value into a TIME column",
            [&] {
                // An error value has no time to write and is treated as a NULL of the column's
                // type, not of the value's, hence TIME and not TIMESTAMP.
                return Db2().FormatInsertDataValue(
                    DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_DATETIME), time);
            },
            u"CAST(NULL AS TIME)"},
        {"a date-time into a TIMESTAMP column", [&] { return Db2().FormatInsertDataValue(afternoon, stamp); },
            u"TIMESTAMP('2024-02-29 14:07:09.500000')"},
        {"a NULL date-time into a TIMESTAMP column",
            [&] { return Db2().FormatInsertDataValue(DataValue::MakeNull(DT_DATETIME), stamp); },
            u"CAST(NULL AS TIMESTAMP)"},
        {"true", [&] { return BigSQL().FormatInsertDataValue(DataValue(true), flag); }, u"1"},
        {"false into any column", [&] { return Db2().FormatInsertDataValue(DataValue(false), stamp); }, u"0"},
        {"a NULL boolean", [&] { return Db2().FormatInsertDataValue(DataValue::MakeNull(DT_BOOLEAN), flag); },
            u"CAST(NULL AS SMALLINT)"},
        {"a string as its literal",
            [&] { return Db2().FormatInsertDataValue(DataValue(Collation(), TString(u"a'b")), wide); }, u"'a''b'"},
    });
}

TEST(DB2DialectCases, ABulkInsertWritesTimesAndNullBooleansAsTheirColumnsTakeThem)
{
    // The order of columns is the order of values in a tuple. The first two columns are those
    // whose NULL takes the column's type: TIME for the first and SMALLINT for the second.
    const std::vector<SQL::ColumnDefinition> columns{
        Column(u"t", DT_DATETIME, 134), Column(u"b", DT_BOOLEAN, 11), Column(kHostileName, DT_INTEGER, 3)};
    // Each tuple mixes values and NULLs, so both forms of a column occur in one statement:
    // TIME('14:07:09') in the first row and CAST(NULL AS TIME) in the second.
    const std::vector<RefCntPtr<Tuple>> tuples{
        Row({DataValue(DateTime(2024, 2, 29, 14, 7, 9)), DataValue::MakeNull(DT_BOOLEAN), DataValue(int64_t(1))}),
        Row({DataValue::MakeNull(DT_DATETIME), DataValue(true), DataValue::MakeNull(DT_INTEGER)})};
    ExpectCases({
        {"DB2", [&] { return Joined(Db2().FormatInsert(TString(u"\"t\""), columns, tuples)); },
            u"[INSERT INTO \"t\" (\"t\", \"b\", \"x\"\"]; DROP TABLE t; --\") VALUES (TIME('14:07:09'), CAST(NULL AS "
            u"SMALLINT), 1), (CAST(NULL AS TIME), 1, CAST(NULL AS INTEGER))]"},
        {"BigSQL",
            [&] {
                // Uses the boolean column alone, to show that BigSQL writes its NULL as a SMALLINT
                // cast and not as the condition that FormatNULL gives.
                return Joined(
                    BigSQL().FormatInsert(TString(u"\"t\""), {columns[1]}, {Row({DataValue::MakeNull(DT_BOOLEAN)})}));
            },
            u"[INSERT INTO \"t\" (\"b\") VALUES (CAST(NULL AS SMALLINT))]"},
    });
}

TEST(DB2DialectCases, InsertsStayBelow32767Characters)
{
    // One column of plain letters keeps the arithmetic simple: nothing in the value is escaped, so
    // a row costs 206 characters with its quotes, parentheses and separator.
    const std::vector<SQL::ColumnDefinition> columns{Column(u"s", DT_STRING, 129)};
    std::vector<RefCntPtr<Tuple>> tuples;
    // The letters alone come to 400 * 200 = 80,000 characters. Two statements below 32,767 hold at
    // most 65,532, so at least three are needed.
    for (int row = 0; row < 400; ++row)
        tuples.push_back(Row({DataValue(Collation(), TString(200, u'a'))}));
    for (const Db2Class &db2Class : kClasses) {
        SCOPED_TRACE(db2Class.name);
        const std::vector<TString> statements = db2Class.dialect().FormatInsert(TString(u"\"t\""), columns, tuples);
        EXPECT_GT(statements.size(), 2u);
        size_t rows = 0;
        size_t longest = 0;
        for (const TString &statement : statements) {
            longest = std::max(longest, statement.size());
            // Counts rows by their runs of 200 letters. The search goes on 200 characters later,
            // past the whole run; stepping by one would be wasteful and, in longer runs, would
            // count the same letters again.
            for (size_t at = statement.find(TString(200, u'a')); at != TString::npos;
                 at = statement.find(TString(200, u'a'), at + 200))
                ++rows;
        }
        EXPECT_LT(longest, 32767u);
        // Checks that statements are filled and not cut too early. If a further row of 206
        // characters does not fit, the statement already has at least 32,767 - 206 = 32,561
        // characters, which is above the bound of 32,557.
        EXPECT_GT(longest, 32767u - 210);
        // Splitting must neither drop nor repeat a row at the boundary between two statements.
        EXPECT_EQ(rows, tuples.size());
    }
}

TEST(DB2DialectCases, DatePartKeywordsByFunctionAndClass)
{
    // The index into these four arrays is the DatePart value, from the year at 0 to the second at
    // 9. This one and the next differ at two places, the month and the weekday, where DATENAME
    // wants a name and DATEPART a number.
    const char16_t *const names[] = {
        u"YEAR", u"QUARTER", u"MONTHNAME", u"DAYOFYEAR", u"DAY", u"DAYNAME", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
    const char16_t *const parts[] = {
        u"YEAR", u"QUARTER", u"MONTH", u"DAYOFYEAR", u"DAY", u"DAYOFWEEK", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
    // There is no keyword here for a quarter or a week: a quarter is added in months and a week in
    // days. The keyword alone does not carry the factor of 3 or 7.
    const char16_t *const additions[] = {
        u"YEAR", u"MONTH", u"MONTH", u"DAY", u"DAY", u"DAY", u"DAY", u"HOUR", u"MINUTE", u"SECOND"};
    // These are pieces of timestamp text, not keywords. Most complete a cut-off date: 2024
    // followed by -01-01 00:00:00 is the start of that year. The week has a whole timestamp
    // instead, and the second a format pattern, so the entries cannot be used in the same way.
    const char16_t *const truncations[] = {u"-01-01 00:00:00", u"-01 00:00:00", u"-01 00:00:00", u" 00:00:00",
        u" 00:00:00", u" 00:00:00", u"1900-01-01 00:00:00", u":00:00", u":00", u"YYYY-MM-DD HH24:MI:SS"};
    std::vector<Case> cases;
    for (const Db2Class &db2Class : kClasses) {
        // A pointer, because the lambdas below capture by copy. Capturing a reference by copy
        // would try to copy the dialect itself.
        const DB2Dialect *dialect = &db2Class.dialect();
        // z/OS writes DATENAME with DATEPART's keywords.
        const char16_t *const *dateNames = dialect == &ZOS() ? parts : names;
        for (size_t part = 0; part < Expression::kDatePartCount; ++part) {
            const auto datePart = static_cast<Expression::DatePart>(part);
            // The cases run after both loops have ended, so the dialect and the part are captured
            // by value. Four classes, ten parts and five functions make 200 cases.
            cases.push_back(
                {"DATENAME", [=] { return dialect->FormatDatepart(Expression::DATENAME, datePart); }, dateNames[part]});
            cases.push_back(
                {"DATEPART", [=] { return dialect->FormatDatepart(Expression::DATEPART, datePart); }, parts[part]});
            cases.push_back(
                {"DATEDIFF", [=] { return dialect->FormatDatepart(Expression::DATEDIFF, datePart); }, parts[part]});
            cases.push_back(
                {"DATEADD", [=] { return dialect->FormatDatepart(Expression::DATEADD, datePart); }, additions[part]});
            cases.push_back({"DATETRUNC", [=] { return dialect->FormatDatepart(Expression::DATETRUNC, datePart); },
                truncations[part]});
        }
    }
    cases.push_back({"DATENAME of a month, DB2",
        [] { return Db2().FormatDatepart(Expression::DATENAME, Expression::DP_MONTH); }, u"MONTHNAME"});
    cases.push_back({"DATENAME of a month, z/OS",
        [] { return ZOS().FormatDatepart(Expression::DATENAME, Expression::DP_MONTH); }, u"MONTH"});
    // Days are numbered from 0 for Sunday on the caller's side and from 1 in the SQL, so the
    // writer adds one: 3 becomes 4 and 6 becomes 7.
    cases.push_back({"Sunday", [] { return Db2().FormatStartOfWeek(0); }, u"1"});
    cases.push_back({"Saturday", [] { return ZOS().FormatStartOfWeek(6); }, u"7"});
    cases.push_back({"Wednesday", [] { return BigSQL().FormatStartOfWeek(3); }, u"4"});
    // The name's mixed case is accepted, and the answer is DAYOFWEEK where the other classes would
    // give DAYNAME, because z/OS takes DATEPART's keywords here too.
    cases.push_back({"a part by its name",
        [] { return ZOS().FormatDatepartString(Expression::DATENAME, TString(u"Weekday")); }, u"DAYOFWEEK"});
    ExpectCases(cases);
}

TEST(DB2DialectCases, ImpossibleArgumentsAndUnwritableTextsAreRefused)
{
    // Two kinds of refusal are listed: a broken condition, given by its text, and a text that
    // cannot be written, given by a null pointer and a number. The strings with a NUL have an
    // explicit length, since they would otherwise end before it and be accepted.
    std::vector<Refusal> refusals{
        {"a NUL in a name", [] { Db2().QuoteIdentifier(TString(u"a\0b", 3)); }, nullptr, 14},
        {"a NUL in a qualified name",
            [] {
                ZOS().QuoteQualifiedName(QualifiedName({TString(u"SESSION"), TString(u"\0", 1)}));
            },
            nullptr, 14},
        {"a NUL in a literal", [] { Cobra97().QuoteStringLiteral(TString(u"a\0", 2)); }, nullptr, 14},
        {"a NUL in a string value", [] { BigSQL().FormatDataValue(DataValue(Collation(), TString(u"\0", 1))); },
            nullptr, 14},
        {"a NUL in a column name",
            [] {
                SQL::ColumnDefinition column = Column(u"a", DT_INTEGER, 3);
                // Replaces the name once Column has built the definition, with a length of 2, so
                // that the NUL is certain to be part of it.
                column.name = TString(u"a\0", 2);
                Db2().FormatColumnDefinition(column);
            },
            nullptr, 14},
        {"no start of week", [] { Db2().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"start of week 7", [] { ZOS().FormatStartOfWeek(7); }, u"sow >= 0 && sow <= 6"},
        {"date part 10", [] { Db2().FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"date part 255, z/OS DATENAME",
            [] { ZOS().FormatDatepart(Expression::DATENAME, static_cast<Expression::DatePart>(255)); },
            u"part >= 0 && part < kDatePartCount"},
        {"date function 5", [] { Db2().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); },
            u"0"},
        {"date function 5, z/OS",
            [] { ZOS().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); }, u"0"},
        {"an insert of no rows", [] { Db2().FormatInsert(TString(u"\"t\""), {Column(u"v", DT_INTEGER, 3)}, {}); },
            u"!tuples.empty()"},
    };
    // The start of the week has two checks in order: the invalid marker first, then the range 0 to
    // 6. Date parts are checked against the count, so 10 is the first one refused, and z/OS
    // applies that check to its own DATENAME path as well.
    ExpectRefusals(refusals);
}

// The clauses every SELECT INTO case takes.
std::vector<TString> SelectInto(const DB2Dialect &dialect, double top, SortUnits units, const char16_t *target)
{
    // The condition a > 0 is fixed so that the expected texts show which statements receive it. In
    // top, -1 means no limit, and 0 means no rows, which with a target makes an empty table and no
    // insert. A null or empty target gives a plain SELECT.
    return dialect.FormatSelectInto(
        u"a", {TString(u"a")}, u"t", u"a > 0", nullptr, nullptr, nullptr, top, units, target);
}

TEST(DB2DialectStatements, SelectIntoLimitsSamplesAndMakesItsTarget)
{
    // Built outside the table because its c_str() is handed on when the case runs; a temporary
    // inside the braces could not be shared with the lambda by reference.
    const TString hostileSession =
        Db2().QuoteQualifiedName(QualifiedName({TString(u"SESSION"), TString(kHostileName)}));
    // A target is temporary when it begins with "SESSION" in capitals, with its quotes and the
    // dot; other spellings give a permanent table. A temporary table takes two statements, a
    // declaration without data and then an insert that carries the filter and limit. A percentage
    // of 10 keeps rows where rand() < 10/100.0, so the number of rows varies, while a sample of
    // rows sorts by rand() and takes exactly the first n available. Fractions of a row count are
    // cut: 7.9 gives 7.
    ExpectCases({
        {"a session target: the declared table, then its rows",
            [] { return Joined(SelectInto(Db2(), 10, ST_RECORDS, u"\"SESSION\".\"tmp\"")); },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"SESSION\".\"tmp\" AS (\nSELECT a\nFROM t\n) WITH NO DATA\n ON COMMIT "
            u"PRESERVE ROWS][INSERT INTO \"SESSION\".\"tmp\"\nSELECT a\nFROM t\nWHERE a > 0\nFETCH FIRST 10 ROWS ONLY]"},
        {"a permanent target", [] { return Joined(SelectInto(Cobra97(), 10, ST_RECORDS, u"\"S\".\"tmp\"")); },
            u"[CREATE TABLE \"S\".\"tmp\" AS (\nSELECT a\nFROM t\nWHERE a > 0\nFETCH FIRST 10 ROWS ONLY\n) WITH DATA]"},
        {"\"session\" in lower case is permanent",
            [] { return Joined(SelectInto(Db2(), -1.0, ST_RECORDS, u"\"session\".\"tmp\"")); },
            u"[CREATE TABLE \"session\".\"tmp\" AS (\nSELECT a\nFROM t\nWHERE a > 0\n) WITH DATA]"},
        {"SESSION without quotes is permanent",
            [] { return Joined(SelectInto(ZOS(), -1.0, ST_RECORDS, u"SESSION.\"tmp\"")); },
            u"[CREATE TABLE SESSION.\"tmp\" AS (\nSELECT a\nFROM t\nWHERE a > 0\n) WITH DATA]"},
        {"the quoted schema without its dot is permanent",
            [] { return Joined(SelectInto(Db2(), -1.0, ST_RECORDS, u"\"SESSION\"")); },
            u"[CREATE TABLE \"SESSION\" AS (\nSELECT a\nFROM t\nWHERE a > 0\n) WITH DATA]"},
        {"a hostile session target, quoted by the dialect",
            [&] { return Joined(SelectInto(BigSQL(), -1.0, ST_RECORDS, hostileSession.c_str())); },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"SESSION\".\"x\"\"]; DROP TABLE t; --\" AS (\nSELECT a\nFROM t\n) WITH NO "
            u"DATA\n ON COMMIT PRESERVE ROWS][INSERT INTO \"SESSION\".\"x\"\"]; DROP TABLE t; --\"\nSELECT a\nFROM "
            u"t\nWHERE a > 0]"},
        {"no rows, a permanent target", [] { return Joined(SelectInto(Db2(), 0.0, ST_RECORDS, u"\"tmp\"")); },
            u"[CREATE TABLE \"tmp\" AS (\nSELECT a\nFROM t\n) WITH NO DATA]"},
        {"no rows, a session target", [] { return Joined(SelectInto(ZOS(), 0.0, ST_RECORDS, u"\"SESSION\".\"tmp\"")); },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"SESSION\".\"tmp\" AS (\nSELECT a\nFROM t\n) WITH NO DATA\n ON COMMIT "
            u"PRESERVE ROWS]"},
        {"no rows of a percentage sample, a target",
            [] { return Joined(SelectInto(Db2(), 0.0, ST_SAMPLE_PERCENT, u"\"tmp\"")); },
            u"[CREATE TABLE \"tmp\" AS (\nSELECT a\nFROM t\n) WITH NO DATA]"},
        {"no rows, no target", [] { return Joined(SelectInto(Db2(), 0.0, ST_RECORDS, nullptr)); },
            u"[SELECT a\nFROM t\nWHERE a > 0\nFETCH FIRST 0 ROWS ONLY]"},
        {"no limit", [] { return Joined(SelectInto(Db2(), -1.0, ST_RECORDS, nullptr)); },
            u"[SELECT a\nFROM t\nWHERE a > 0]"},
        {"no limit, percentage units", [] { return Joined(SelectInto(Cobra97(), -1.0, ST_SAMPLE_PERCENT, nullptr)); },
            u"[SELECT a\nFROM t\nWHERE a > 0]"},
        {"no limit, sample units", [] { return Joined(SelectInto(BigSQL(), -1.0, ST_SAMPLE_RECORDS, nullptr)); },
            u"[SELECT a\nFROM t\nWHERE a > 0]"},
        {"a fractional limit is cut", [] { return Joined(SelectInto(Db2(), 2.9, ST_RECORDS, nullptr)); },
            u"[SELECT a\nFROM t\nWHERE a > 0\nFETCH FIRST 2 ROWS ONLY]"},
        {"a query limit", [] { return Joined(SelectInto(Db2(), 3, ST_QUERY_LIMIT, nullptr)); },
            u"[SELECT a\nFROM t\nWHERE a > 0\nFETCH FIRST 3 ROWS ONLY]"},
        {"the largest limit", [] { return Joined(SelectInto(Db2(), 2147483647.0, ST_RECORDS, nullptr)); },
            u"[SELECT a\nFROM t\nWHERE a > 0\nFETCH FIRST 2147483647 ROWS ONLY]"},
        {"a percentage sample", [] { return Joined(SelectInto(Db2(), 10, ST_SAMPLE_PERCENT, nullptr)); },
            u"[SELECT *\nFROM (SELECT a\nFROM t\nWHERE a > 0) AS \"CorvaneSamplePercent\"\nWHERE rand() < (10 / "
            u"100.0)]"},
        {"a fractional percentage", [] { return Joined(SelectInto(ZOS(), 2.5, ST_SAMPLE_PERCENT, nullptr)); },
            u"[SELECT *\nFROM (SELECT a\nFROM t\nWHERE a > 0) AS \"CorvaneSamplePercent\"\nWHERE rand() < (2.5 / "
            u"100.0)]"},
        {"a sample of rows", [] { return Joined(SelectInto(Db2(), 500, ST_SAMPLE_RECORDS, nullptr)); },
            u"[SELECT *\nFROM (SELECT a\nFROM t\nWHERE a > 0) AS \"CorvaneSampleRecords\"\nORDER BY rand()\nFETCH "
            u"FIRST 500 ROWS ONLY]"},
        {"a percentage sample into a session target",
            [] { return Joined(SelectInto(Db2(), 10, ST_SAMPLE_PERCENT, u"\"SESSION\".\"tmp\"")); },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"SESSION\".\"tmp\" AS (\nSELECT *\nFROM (SELECT a\nFROM t\nWHERE a > 0) "
            u"AS \"CorvaneSamplePercent\"\n) WITH NO DATA\n ON COMMIT PRESERVE ROWS][INSERT INTO \"SESSION\".\"tmp\"\n"
            u"SELECT *\nFROM (SELECT a\nFROM t\nWHERE a > 0) AS \"CorvaneSamplePercent\"\nWHERE rand() < (10 / 100.0)]"},
        {"a sample of rows into a permanent target",
            [] { return Joined(SelectInto(Cobra97(), 7.9, ST_SAMPLE_RECORDS, u"\"tmp\"")); },
            u"[CREATE TABLE \"tmp\" AS (\nSELECT *\nFROM (SELECT a\nFROM t\nWHERE a > 0) AS \"CorvaneSampleRecords\"\n"
            u"ORDER BY rand()\nFETCH FIRST 7 ROWS ONLY\n) WITH DATA]"},
        {"every clause into a session target: its definition keeps the grouping",
            [] {
                // Shows which clauses the declaration needs. The grouping stays, because a,
                // COUNT(*) is not valid without it, while WHERE, HAVING, ORDER BY and the limit
                // affect the rows and not the columns, and appear in the insert alone.
                return Joined(Db2().FormatSelectInto(u"a, COUNT(*)", {}, u"t", u"a > 0", u"a", u"COUNT(*) > 1", u"a", 5,
                    ST_RECORDS, u"\"SESSION\".\"g\""));
            },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"SESSION\".\"g\" AS (\nSELECT a, COUNT(*)\nFROM t\nGROUP BY a\n) WITH NO "
            u"DATA\n ON COMMIT PRESERVE ROWS][INSERT INTO \"SESSION\".\"g\"\nSELECT a, COUNT(*)\nFROM t\nWHERE a > "
            u"0\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a\nFETCH FIRST 5 ROWS ONLY]"},
        {"no select list",
            [] {
                // A null select list leaves out the SELECT line, and the text then begins with the
                // line break before FROM. The writer does not refuse it.
                return Joined(Db2().FormatSelectInto(
                    nullptr, {}, u"t", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, nullptr));
            },
            u"[\nFROM t]"},
        {"an empty target is none", [] { return Joined(SelectInto(Db2(), -1.0, ST_RECORDS, u"")); },
            u"[SELECT a\nFROM t\nWHERE a > 0]"},
    });
}

TEST(DB2DialectStatements, TablesFromQueriesAndColumns)
{
    // The query and the definition differ just in WHERE 1=0, so the expected texts show which of
    // them was used where. A temporary table is declared from the definition and filled from the
    // query; mixing them up would leave it without rows.
    const TString query(u"SELECT 1 AS c FROM SYSIBM.SYSDUMMY1");
    const TString definition(u"SELECT 1 AS c FROM SYSIBM.SYSDUMMY1 WHERE 1=0");
    const std::vector<SQL::ColumnDefinition> columns{Column(u"i", DT_INTEGER, 3), Column(u"s", DT_STRING, 130)};
    ExpectCases({
        {"with data, permanent",
            [&] { return Joined(Db2().FormatCreateTableAs(TString(u"\"t\""), query, definition, true, false)); },
            u"[CREATE TABLE \"t\" AS (\nSELECT 1 AS c FROM SYSIBM.SYSDUMMY1 WHERE 1=0\n) WITH DATA]"},
        {"with data, temporary",
            [&] { return Joined(ZOS().FormatCreateTableAs(TString(u"\"t\""), query, definition, true, true)); },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"t\" AS (\nSELECT 1 AS c FROM SYSIBM.SYSDUMMY1 WHERE 1=0\n) WITH NO "
            u"DATA\n ON COMMIT PRESERVE ROWS][INSERT INTO \"t\"\nSELECT 1 AS c FROM SYSIBM.SYSDUMMY1]"},
        {"without data, permanent",
            [&] { return Joined(Db2().FormatCreateTableAs(TString(u"\"t\""), query, definition, false, false)); },
            u"[CREATE TABLE \"t\" AS (\nSELECT 1 AS c FROM SYSIBM.SYSDUMMY1 WHERE 1=0\n) WITH NO DATA]"},
        {"without data, temporary",
            [&] { return Joined(BigSQL().FormatCreateTableAs(TString(u"\"t\""), query, definition, false, true)); },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"t\" AS (\nSELECT 1 AS c FROM SYSIBM.SYSDUMMY1 WHERE 1=0\n) WITH NO "
            u"DATA\n ON COMMIT PRESERVE ROWS]"},
        {"a qualified name of hostile names, with data",
            [&] {
                // This overload takes a name in parts and quotes it itself, whereas the TString
                // one above expects a name already quoted. It has one query, which serves as
                // definition and as source of the rows.
                return Joined(Db2().FormatCreateTableAs(
                    QualifiedName({TString(kHostileBackQuoteName), TString(kHostileName)}), query, true, false));
            },
            u"[CREATE TABLE \"x`]; DROP TABLE t; --\".\"x\"\"]; DROP TABLE t; --\" AS (\nSELECT 1 AS c FROM "
            u"SYSIBM.SYSDUMMY1\n) WITH DATA]"},
        {"a qualified name, temporary with data",
            [&] {
                return Joined(Cobra97().FormatCreateTableAs(
                    QualifiedName({TString(u"SESSION"), TString(u"t")}), query, true, true));
            },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"SESSION\".\"t\" AS (\nSELECT 1 AS c FROM SYSIBM.SYSDUMMY1\n) WITH NO "
            u"DATA\n ON COMMIT PRESERVE ROWS][INSERT INTO \"SESSION\".\"t\"\nSELECT 1 AS c FROM SYSIBM.SYSDUMMY1]"},
        {"a permanent table of columns",
            [&] {
                // The first flag makes a table temporary, and here it is off, so the second one,
                // which is on, has no effect on the text. The string column comes out as
                // VARCHAR(255).
                return Joined(
                    Db2().FormatCreateTable(QualifiedName({TString(u"s"), TString(u"t")}), false, true, columns));
            },
            u"[CREATE TABLE \"s\".\"t\" (\n\t\"i\" INTEGER,\n\t\"s\" VARCHAR(255)\n\t)]"},
        {"a temporary table keeps its rows on commit, global or not",
            [&] {
                // Now the first flag is on and the second off, and the table is still declared
                // GLOBAL. ON COMMIT PRESERVE ROWS matters because a declared table would by
                // default lose its rows at the first commit.
                return Joined(ZOS().FormatCreateTable(
                    QualifiedName({TString(u"SESSION"), TString(u"t")}), true, false, {Column(u"b", DT_BOOLEAN, 11)}));
            },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"SESSION\".\"t\" (\n\t\"b\" SMALLINT\n\t) ON COMMIT PRESERVE ROWS]"},
        {"a table of hostile names",
            [] {
                // Quoting holds for the table's name and the column's alike, each in its own pair
                // of double quotes.
                return Joined(Db2().FormatCreateTable(QualifiedName({TString(kHostileName)}), false, false,
                    {Column(kHostileBackQuoteName, DT_DATE, 133)}));
            },
            u"[CREATE TABLE \"x\"\"]; DROP TABLE t; --\" (\n\t\"x`]; DROP TABLE t; --\" DATE\n\t)]"},
        {"drop", [] { return Joined(BigSQL().FormatDropTable(TString(u"\"SESSION\".\"t\""))); },
            u"[DROP TABLE \"SESSION\".\"t\"]"},
    });
}

// A dialect whose column definitions may come back empty.
class SkippingDB2Dialect : public DB2Dialect
{
public:
    // Returns an empty text for columns named skip and leaves the rest to DB2Dialect. The
    // inherited FormatCreateTable calls this override, so the test can feed it empty definitions
    // without altering a real dialect.
    TString FormatColumnDefinition(const SQL::ColumnDefinition &column) const override
    {
        return column.name == u"skip" ? TString() : DB2Dialect::FormatColumnDefinition(column);
    }
};

TEST(DB2DialectStatements, AnEmptyColumnDefinitionLeavesNoEmptyLine)
{
    const SkippingDB2Dialect dialect;
    // A skipped column stands first and another in the middle, the two places where a separator
    // written per column would go wrong: a comma before the first definition, or two in a row.
    const std::vector<SQL::ColumnDefinition> columns{Column(u"skip", DT_INTEGER, 3), Column(u"a", DT_INTEGER, 3),
        Column(u"skip", DT_REAL, 5), Column(u"b", DT_DATE, 133)};
    ExpectCases({
        {"empty definitions left out",
            [&] { return Joined(dialect.FormatCreateTable(QualifiedName({TString(u"t")}), true, true, columns)); },
            u"[DECLARE GLOBAL TEMPORARY TABLE \"t\" (\n\t\"a\" INTEGER,\n\t\"b\" DATE\n\t) ON COMMIT PRESERVE ROWS]"},
    });
    // A table needs at least one column, so an empty list is refused by a condition. This differs
    // from a list in which some definitions turn out empty, which is accepted above.
    ExpectRefusals({
        {"no columns", [&] { dialect.FormatCreateTable(QualifiedName({TString(u"t")}), false, false, {}); },
            u"!columns.empty()"},
    });
}

// The query tag of an explain statement: between the quotes after QUERYTAG.
TString TagOf(const std::vector<TString> &statements)
{
    // Gives an empty text when there are not two statements, when the first does not begin this
    // way or when the quote is not closed. The callers then fail on the tag's prefix instead of
    // reading outside the list.
    const TString head(u"EXPLAIN PLAN SET QUERYTAG = '");
    if (statements.size() != 2 || !statements[0].startsWith(head))
        return TString();
    // The search starts behind the opening quote, which is the last character of head; starting
    // earlier would find that one.
    const size_t end = statements[0].find(u'\'', head.size());
    return end == TString::npos ? TString() : statements[0].mid(head.size(), end - head.size());
}

TEST(DB2DialectStatements, TwoPlansInOneSecondGetTagsOfTheirOwn)
{
    // A fixed time gives the tags a known beginning: seven letters and 140709 for 14:07:09, 13
    // characters together. The digits that follow have to make the difference, as the time is the
    // same for all plans here.
    const DateTime atSeven(2024, 2, 29, 14, 7, 9);
    const TString query(u"SELECT a FROM t");
    // Shared by the four classes, so their 12 plans must have 12 different tags. A counter kept
    // per class would repeat its numbers and fail.
    std::set<TString> tags;
    for (const Db2Class &db2Class : kClasses) {
        SCOPED_TRACE(db2Class.name);
        for (int plan = 0; plan < 3; ++plan) {
            const std::vector<TString> statements = db2Class.dialect().FormatExplainPlanAt(query, atSeven);
            const TString tag = TagOf(statements);
            EXPECT_TRUE(tag.startsWith(u"Corvane140709")) << tag.toUtf8();
            // At least one digit must follow the 13 fixed characters, since without it two plans
            // in one second would look alike.
            EXPECT_GT(tag.size(), 13u);
            // Measured in UTF-8 bytes. With 13 taken by the fixed part, at most seven digits
            // remain for telling plans apart.
            EXPECT_LE(tag.toUtf8().size(), 20u);
            for (size_t index = 13; index < tag.size(); ++index)
                EXPECT_TRUE(tag[index] >= u'0' && tag[index] <= u'9') << tag.toUtf8();
            // The insert reports false for a tag already in the set, so the check and the
            // recording are one step.
            EXPECT_TRUE(tags.insert(tag).second) << "a tag twice: " << tag.toUtf8();

            // Has to stop the test on failure, because the two elements are read right after it.
            ASSERT_EQ(statements.size(), 2u);
            // The tag read from the first statement is put back into the full text, so this also
            // rules out anything extra around the quotes.
            EXPECT_EQ(statements[0].toUtf8(), (u"EXPLAIN PLAN SET QUERYTAG = '" + tag + u"' FOR\n" + query).toUtf8());
            const TString explained = u"SELECT es.queryno,\n       eo.operator_id, \n       eo.operator_type,\n"
                                      u"       argument_type, \n       argument_value,\n       when_evaluated as "
                                      u"subquery\nFROM explain_argument ea RIGHT OUTER JOIN\n     explain_operator eo "
                                      u"LEFT OUTER JOIN\n     explain_predicate ep \n        ON eo.operator_id = "
                                      u"ep.operator_id \n        AND eo.explain_time = ep.explain_time \n        AND "
                                      u"ep.when_evaluated <> ''\n        \n        ON eo.operator_id = ea.operator_id "
                                      u"\n        AND eo.explain_time = ea.explain_time,\n     explain_statement "
                                      u"es\nWHERE eo.explain_time = es.explain_time\nAND '" +
                tag + u"' = es.querytag\n";
            // The second statement must look for the same tag as the first one set, or it would
            // find no plan or that of another query. The comparison covers the blanks at the ends
            // of lines too.
            EXPECT_EQ(statements[1].toUtf8(), explained.toUtf8());
        }
    }
    // The clock the dialect reads itself gives a tag of the same form.
    const TString now = TagOf(Db2().FormatExplainPlan(query));
    // The time of day is not known here, so the check covers just the letters, and the next ones
    // the length and that the tag is new.
    EXPECT_TRUE(now.startsWith(u"Corvane")) << now.toUtf8();
    EXPECT_LE(now.size(), 20u);
    EXPECT_EQ(tags.count(now), 0u);
}

TEST(DB2DialectStatements, TheLatestTimeOfDayKeepsTheTagWithinTwentyBytes)
{
    // The fraction is just below the next second. The tag must still say 235959, so the time is
    // cut and not rounded up to midnight.
    const DateTime lastSecond(2024, 12, 31, 23, 59, 59, 0.999999);
    const TString tag = TagOf(Cobra97().FormatExplainPlanAt(TString(u"SELECT 1 FROM SYSIBM.SYSDUMMY1"), lastSecond));
    EXPECT_TRUE(tag.startsWith(u"Corvane235959")) << tag.toUtf8();
    EXPECT_LE(tag.size(), 20u);
    // A query holding a quote stays the caller's text, after the tag's statement.
    const std::vector<TString> quoted = Db2().FormatExplainPlanAt(TString(u"SELECT 'x' FROM t"), lastSecond);
    // The query is not inside a literal, so its quotes stay single. Doubling them, as for a string
    // value, would change the statement being explained.
    EXPECT_TRUE(quoted[0].endsWith(u"' FOR\nSELECT 'x' FROM t"));
}

TEST(DB2DialectStatements, IsolationLevelsOneToEightOnly)
{
    // The four accepted levels are tried on each class, which gives 16 cases. The pointer is
    // captured by value because the cases run after the loop.
    std::vector<Case> cases;
    for (const Db2Class &db2Class : kClasses) {
        const DB2Dialect *dialect = &db2Class.dialect();
        cases.push_back(
            {"read uncommitted", [dialect] { return dialect->FormatSetIsolationLevel(BaseDialect::ReadUncommitted); },
                u"SET CURRENT ISOLATION = READ UNCOMMITTED"});
        cases.push_back(
            {"read committed", [dialect] { return dialect->FormatSetIsolationLevel(BaseDialect::ReadCommitted); },
                u"SET CURRENT ISOLATION = READ COMMITTED"});
        cases.push_back(
            {"repeatable read", [dialect] { return dialect->FormatSetIsolationLevel(BaseDialect::RepeatableRead); },
                u"SET CURRENT ISOLATION = REPEATABLE READ"});
        cases.push_back(
            {"serializable", [dialect] { return dialect->FormatSetIsolationLevel(BaseDialect::Serializable); },
                u"SET CURRENT ISOLATION = SERIALIZABLE"});
    }
    ExpectCases(cases);
    // Two conditions guard the level in turn. The first keeps it above Unspecified and no higher
    // than Serializable, so 9 and -1 fail here.
    const char16_t *range = u"il > Unspecified && il <= Serializable";
    // The second catches numbers inside the range that name no level: 3, 5 and 7 pass the first
    // check and would otherwise have no keyword to write.
    const char16_t *keyword =
        u"level == ReadUncommitted || level == ReadCommitted || level == RepeatableRead || level == Serializable";
    // The cast makes values that the enumeration does not name, as a caller with a plain integer
    // could pass.
    auto level = [](int value) { return static_cast<BaseDialect::IsolationLevel>(value); };
    ExpectRefusals({
        {"unspecified", [] { Db2().FormatSetIsolationLevel(BaseDialect::Unspecified); }, range},
        {"9", [&] { ZOS().FormatSetIsolationLevel(level(9)); }, range},
        {"-1", [&] { BigSQL().FormatSetIsolationLevel(level(-1)); }, range},
        {"the smallest level", [&] { Db2().FormatSetIsolationLevel(level(std::numeric_limits<int32_t>::min())); },
            range},
        {"3, no keyword", [&] { Db2().FormatSetIsolationLevel(level(3)); }, keyword},
        {"5, no keyword", [&] { Cobra97().FormatSetIsolationLevel(level(5)); }, keyword},
        {"7, no keyword", [&] { ZOS().FormatSetIsolationLevel(level(7)); }, keyword},
    });
}

TEST(DB2DialectStatements, RowCountsThatAreNoCountAreRefused)
{
    // Returns a lambda that makes the call later, when ExpectRefusals runs it. The dialect is held
    // by reference, which is fine for the shared instances passed here; the number and the units
    // are copied.
    auto into = [](const DB2Dialect &dialect, double top, SortUnits units) {
        return [&dialect, top, units] { SelectInto(dialect, top, units, u"\"SESSION\".\"t\""); };
    };
    // The checks go from general to specific: the number must be finite, then not negative except
    // for exactly -1, and a row count must fit a 32-bit integer. So 2147483647 is accepted
    // elsewhere and 2147483648 is refused. Without the first check, a NaN would reach a conversion
    // to an integer that is undefined. ST_PERCENT is refused whatever its number, as there is no
    // text here for the first rows by percentage.
    ExpectRefusals({
        {"NaN", into(Db2(), std::nan(""), ST_RECORDS), u"std::isfinite(top)"},
        {"infinity", into(ZOS(), std::numeric_limits<double>::infinity(), ST_RECORDS), u"std::isfinite(top)"},
        {"minus infinity", into(Db2(), -std::numeric_limits<double>::infinity(), ST_SAMPLE_RECORDS),
            u"std::isfinite(top)"},
        {"a NaN sample", into(BigSQL(), std::nan(""), ST_SAMPLE_PERCENT), u"std::isfinite(top)"},
        {"-2", into(Db2(), -2.0, ST_RECORDS), u"top >= 0 || top == -1.0"},
        {"a negative sample", into(Cobra97(), -0.5, ST_SAMPLE_PERCENT), u"top >= 0 || top == -1.0"},
        {"past 32 bits", into(Db2(), 2147483648.0, ST_RECORDS), u"top fits a 32-bit integer"},
        {"a sample of rows past 32 bits", into(ZOS(), 1e10, ST_SAMPLE_RECORDS), u"top fits a 32-bit integer"},
        {"the first rows as a percentage", into(Db2(), 10, ST_PERCENT), nullptr, 14},
    });
}

TEST(DB2DialectStatements, ASelectsRowLimitIsFetchFirstInEveryClass)
{
    // LIMIT only from LUW 11.1: the query compiler's top n reaches DB2 9.7 and z/OS through here.
    auto select = [](const DB2Dialect &dialect, double top, SortUnits units) {
        // FormatSelect returns one text and has no target, unlike FormatSelectInto, so the limit's
        // wording is checked on this second path as well.
        return dialect.FormatSelect(u"a", u"\"t\" \"x\"", u"a > 0", nullptr, nullptr, u"a", top, units);
    };
    // The shared beginning of the expected texts, and the whole text when there is no limit. The
    // limit has to follow ORDER BY, or it would not cut the sorted rows.
    const TString clauses(u"SELECT a\nFROM \"t\" \"x\"\nWHERE a > 0\nORDER BY a");
    // The c_str() pointers of the joined texts come from temporaries that live to the end of this
    // whole call, which covers the comparison. Moving the rows to a named vector first would end
    // them too early if a row holds just the pointer.
    ExpectCases({
        {"10 rows, LUW", [&] { return select(Db2(), 10, ST_RECORDS); },
            (clauses + u"\nFETCH FIRST 10 ROWS ONLY").c_str()},
        {"10 rows, 9.7", [&] { return select(Cobra97(), 10.9, ST_RECORDS); },
            (clauses + u"\nFETCH FIRST 10 ROWS ONLY").c_str()},
        {"a query limit, z/OS", [&] { return select(ZOS(), 3, ST_QUERY_LIMIT); },
            (clauses + u"\nFETCH FIRST 3 ROWS ONLY").c_str()},
        {"the largest limit, BigSQL", [&] { return select(BigSQL(), 2147483647.0, ST_RECORDS); },
            (clauses + u"\nFETCH FIRST 2147483647 ROWS ONLY").c_str()},
        {"no rows", [&] { return select(Db2(), 0, ST_RECORDS); }, (clauses + u"\nFETCH FIRST 0 ROWS ONLY").c_str()},
        {"no limit", [&] { return select(ZOS(), -1.0, ST_RECORDS); }, clauses.c_str()},
        {"no limit, sample units", [&] { return select(Cobra97(), -1.0, ST_SAMPLE_RECORDS); }, clauses.c_str()},
    });
    // A plain SELECT refuses sampling that SELECT INTO accepts, but not the units as such: with -1
    // the sample units pass in the cases above, since there is no limit to write.
    ExpectRefusals({
        {"past 32 bits", [&] { select(Db2(), 2147483648.0, ST_RECORDS); }, u"top fits a 32-bit integer"},
        {"NaN", [&] { select(ZOS(), std::nan(""), ST_RECORDS); }, u"std::isfinite(top)"},
        {"a percentage", [&] { select(Cobra97(), 10, ST_PERCENT); }, nullptr, 14},
        {"a sample", [&] { select(BigSQL(), 10, ST_SAMPLE_PERCENT); }, nullptr, 14},
    });
}

} // namespace DB2DialectTests
