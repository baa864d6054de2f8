// The SAP HANA dialects: their records, and what both write, construct by construct. There is no
// HANA server here: the texts are transcribed from what the dialects are to write.
#include "connectors/hana/HanaDialect.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>

namespace HanaDialectTests {

using namespace DialectCases;
using Expression::Type;

// Pairs a label for failure messages with a getter, so that one test body can run over both
// classes. The getter is a function and not a stored pointer, so the singletons are not asked for
// while static objects are still being initialised.
struct HanaClass
{
    const char *name;
    const HanaDialect *(*dialect)();
};

// Both classes write the same statements, literals and conversions.
const HanaClass kHanaClasses[] = {
    {"plain", [] { return HanaDialect::Singleton(); }},
    {"analytic", [] { return static_cast<const HanaDialect *>(HanaAnalyticDialect::Singleton()); }},
};

// Packs each pair with the same function the dialects' records use for their keys. Direction
// counts: {r, i} is real to integer, and {i, r} is a separate entry.
std::set<uint16_t> Pairs(std::initializer_list<std::pair<Type, Type>> pairs)
{
    std::set<uint16_t> set;
    for (const auto &[from, to] : pairs)
        set.insert(GenericODBC::TypeConversionPair(from, to));
    return set;
}

// The record is written out as literals instead of being read from the dialect, so a change there
// shows up as a difference. Members not set here keep the defaults of DialectProperties and are
// compared as well, which means that a new member needs a line here once the dialect gives it
// another value.
GenericODBC::DialectProperties ExpectedPlainRecord()
{
    GenericODBC::DialectProperties expected;
    expected.leadCode = 1;
    expected.leadFlag = true;
    expected.maxIdentifierLength = 63;
    expected.identifierQuote = TString(u"\"");
    expected.identifierChars = TString(u"_#ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    expected.flag1 = true;
    expected.supportedAggregations = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41};
    expected.capabilities = {28241181, 91922622, 196429201, 245420800, 495250335, 518872006, 556628422, 668273753,
        767024100, 845082322, 862665345, 981948050, 1044427931, 1079811207, 1117358723, 1156474453, 1402415088,
        1406951231, 1455028237, 1527459550, 1621516105, 1667510472, 1712423702, 1887349449, 1911598980, 2095811703};
    // Not a subset of the capabilities above: 1818300289 stands only here, while the other seven
    // are in both sets. Neither list can be derived from the other.
    expected.secondaryCapabilities = {
        196429201, 245420800, 767024100, 1156474453, 1667510472, 1712423702, 1818300289, 2095811703};
    expected.codeSet = {0, 1, 2, 4, 5, 6, 7, 8, 11, 13, 14, 15, 17, 18, 19, 24};
    expected.datePartSet = {0, 1, 2, 3, 5, 6, 7, 8, 9};
    // Only the element at index 2 is filled; the others are expected to stay at their defaults.
    expected.datePartSetsA[2] = {0, 2, 4, 7, 8, 9};
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // This set does not limit what AddCorvaneTypeConversion writes. Bool to integer and date to
    // integer are missing here, yet ConversionsAreHanasFunctions expects TO_INTEGER(x) for both.
    expected.typeConversions = Pairs({{b, b}, {b, s}, {r, r}, {r, i}, {r, s}, {i, r}, {i, i}, {i, s}, {s, b}, {s, r},
        {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {t, t}, {t, d}, {d, s}, {d, t}, {d, d}});
    expected.smallSetA = {0, 1, 2, 3};
    expected.smallSetB = {0, 1, 2, 3, 4};
    expected.topStyle = 1;
    return expected;
}

// Checks identity first and content second. Each class must return the same object on every call,
// the two objects must differ, and the two records must have different addresses, so that cutting
// down one cannot alter the other.
TEST(HanaDialect, OneInstanceOfEachClassOnRecordsOfTheirOwn)
{
    const HanaDialect &plain = *HanaDialect::Singleton();
    const HanaAnalyticDialect &analytic = *HanaAnalyticDialect::Singleton();
    EXPECT_EQ(HanaDialect::Singleton(), &plain);
    EXPECT_EQ(HanaAnalyticDialect::Singleton(), &analytic);
    // The cast brings both pointers to the base type, so the comparison is between objects of one
    // type.
    EXPECT_NE(static_cast<const HanaDialect *>(&analytic), &plain);
    EXPECT_NE(&HanaDialect::GetProperties(), &HanaAnalyticDialect::GetProperties());
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        const HanaDialect &dialect = *hana.dialect();
        // Both classes report the same class name, so it cannot be used to tell the plain dialect
        // from the analytic one.
        EXPECT_EQ(dialect.GetClass().toUtf8(), TString(HanaConstants::valueClassAttr).toUtf8());
        EXPECT_EQ(dialect.GetVersion(), VersionNumber());
        EXPECT_EQ(dialect.GetMaxIdentifierLength(), 63);
        const GenericODBCLimitations limitations = dialect.GetDialectLimitations();
        EXPECT_TRUE(limitations.quotesIdentifiers);
        EXPECT_EQ(limitations.topStyle, GenericODBC::TS_TOP);
    }
    // GetProperties is called on the class and GetDialectProperties on the object. Comparing them
    // shows that each instance hands out the record of its own class, and that the analytic one
    // does not fall back to the plain record.
    EXPECT_TRUE(plain.GetDialectProperties() == HanaDialect::GetProperties());
    EXPECT_TRUE(analytic.GetDialectProperties() == HanaAnalyticDialect::GetProperties());
    EXPECT_EQ(plain.GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41}));
    // Of the plain list, codes 4 to 7 and those from 14 on are gone.
    EXPECT_EQ(analytic.GetSupportedAggTypes(), (std::set<int>{0, 1, 2, 3, 8, 9}));
}

TEST(HanaDialect, ThePlainRecordHoldsItsMembersAndDefaultsElsewhere)
{
    // The comparison is a bare true or false, so a failure does not say which member differs. To
    // find it, compare the members one by one.
    EXPECT_TRUE(HanaDialect::GetProperties() == ExpectedPlainRecord());
}

TEST(HanaDialect, TheAnalyticRecordIsThePlainOneCutDown)
{
    // Built from the plain expectation, so what is not changed below, such as the identifier
    // length, the quote, both small sets and topStyle, must be equal in the two records. An edit
    // to ExpectedPlainRecord therefore changes this test as well.
    GenericODBC::DialectProperties expected = ExpectedPlainRecord();
    expected.leadFlag = false;
    expected.supportedAggregations = {0, 1, 2, 3, 8, 9};
    expected.capabilities.clear();
    expected.secondaryCapabilities.clear();
    expected.codeSet = {17, 18, 19, 24};
    // The plain set without parts 3 and 5.
    expected.datePartSet = {0, 1, 2, 6, 7, 8, 9};
    expected.datePartSetsA[2].clear();
    const Type b = Type::Bool, r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date;
    // Only pairs with a string at one end remain: five types into a string, and a string into six
    // types, itself included. That makes eleven entries against twenty in the plain record.
    expected.typeConversions =
        Pairs({{b, s}, {r, s}, {i, s}, {s, b}, {s, r}, {s, i}, {s, s}, {s, t}, {s, d}, {t, s}, {d, s}});
    EXPECT_TRUE(HanaAnalyticDialect::GetProperties() == expected);
    // The plain record is not touched by the analytic one.
    EXPECT_TRUE(HanaDialect::GetProperties() == ExpectedPlainRecord());
}

// A delimiter is doubled only inside its own kind of token: the single quote in literals, the
// double quote in names. Two single quotes become four and, with the outer pair, six. A backslash
// has no special meaning, so the quote after it is still doubled, and percent signs, brackets and
// back quotes pass through unchanged.
TEST(HanaDialectCases, NamesAndLiteralsAreOneTokenWhateverTheyHold)
{
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        const HanaDialect &dialect = *hana.dialect();
        ExpectCases({
            {"literal O'Neil", [&] { return dialect.QuoteStringLiteral(TString(u"O'Neil")); }, u"'O''Neil'"},
            {"empty literal", [&] { return dialect.QuoteStringLiteral(TString()); }, u"''"},
            {"literal of quotes only", [&] { return dialect.QuoteStringLiteral(TString(u"''")); }, u"''''''"},
            {"literal with a backslash before a quote", [&] { return dialect.QuoteStringLiteral(TString(u"a\\'b")); },
                u"'a\\''b'"},
            {"literal of a hostile name", [&] { return dialect.QuoteStringLiteral(TString(kHostileName)); },
                u"'x\"]; DROP TABLE t; --'"},
            {"literal with placeholders", [&] { return dialect.QuoteStringLiteral(TString(u"%1 %")); }, u"'%1 %'"},
            {"hostile name", [&] { return dialect.QuoteIdentifier(TString(kHostileName)); },
                u"\"x\"\"]; DROP TABLE t; --\""},
            {"hostile back-quoted name", [&] { return dialect.QuoteIdentifier(TString(kHostileBackQuoteName)); },
                u"\"x`]; DROP TABLE t; --\""},
            {"qualified name",
                [&] {
                    // Each part is quoted by itself before the dot joins them. The slash stays as
                    // it is, and the quote that ends p/v" is doubled before the closing one, which
                    // gives three in a row.
                    return dialect.QuoteQualifiedName(QualifiedName({TString(u"_SYS_BIC"), TString(u"p/v\"")}));
                },
                u"\"_SYS_BIC\".\"p/v\"\"\""},
            {"true", [&] { return dialect.FormatTrueFalse(true); }, u"(NULL IS NULL)"},
            {"false", [&] { return dialect.FormatTrueFalse(false); }, u"(NULL IS NOT NULL)"},
        });
        // The length of 3 is passed explicitly because a string built from the bare literal would
        // end at the NUL, and the refusal would never be reached.
        ExpectRefusals({
            {"NUL in a literal", [&] { dialect.QuoteStringLiteral(TString(std::u16string(u"a\0b", 3))); }, nullptr, 14},
            {"NUL in a name", [&] { dialect.QuoteIdentifier(TString(std::u16string(u"a\0b", 3))); }, nullptr, 14},
        });
    }
}

// A boolean as a value is 1 or 0, unlike FormatTrueFalse in the test above, which writes a
// condition. NaN and a typed null both become a bare NULL, without a conversion function around
// it.
TEST(HanaDialectCases, ValuesAreWrittenAsHanaReadsThem)
{
    // The explicit DT_DATE makes this a date. The value below is built without a type and is
    // written as a timestamp.
    const DataValue leapDay(DateTime(2024, 2, 29), DT_DATE);
    // The quarter of a second is there to be dropped: the expected text ends at 13:14:15.
    const DataValue quarterPast(DateTime(2024, 2, 29, 13, 14, 15, 0.25));
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        const HanaDialect &dialect = *hana.dialect();
        ExpectCases({
            {"true", [&] { return dialect.FormatDataValue(DataValue(true)); }, u"1"},
            {"false", [&] { return dialect.FormatDataValue(DataValue(false)); }, u"0"},
            {"date", [&] { return dialect.FormatDataValue(leapDay); }, u"TO_DATE('2024-02-29')"},
            // Format 10 is to the second.
            {"date-time", [&] { return dialect.FormatDataValue(quarterPast); }, u"TO_TIMESTAMP('2024-02-29 13:14:15')"},
            {"text", [&] { return dialect.FormatDataValue(DataValue(Collation(), TString(u"O'Neil"))); }, u"'O''Neil'"},
            {"integer", [&] { return dialect.FormatDataValue(DataValue(int64_t(-42))); }, u"-42"},
            {"NaN", [&] { return dialect.FormatDataValue(DataValue(std::nan(""))); }, u"NULL"},
            {"NULL date", [&] { return dialect.FormatDataValue(DataValue::MakeNull(DT_DATE)); }, u"NULL"},
        });
        ExpectRefusals({
            {"NUL in a text value",
                [&] { dialect.FormatDataValue(DataValue(Collation(), TString(std::u16string(u"a\0b", 3)))); }, nullptr,
                14},
        });
    }
}

TEST(HanaDialectCases, ConversionsBetweenEqualTypesKeepTheExpression)
{
    // The list takes in types for which there is no HANA function, such as Spatial and
    // ConstantReal. The next test expects a conversion into those to be refused, so the comparison
    // of the two types has to come before any choice of function.
    const Type types[] = {Type::Unknown, Type::Bool, Type::Real, Type::Int, Type::Str, Type::DateTime, Type::Date,
        Type::InSetOperand, Type::ConstantReal, Type::Spatial};
    for (const HanaClass &hana : kHanaClasses) {
        for (const Type type : types) {
            SCOPED_TRACE(std::string(hana.name) + " " + std::to_string(static_cast<int>(type)));
            EXPECT_EQ(hana.dialect()->AddCorvaneTypeConversion(TString(u"x"), type, type).toUtf8(), "x");
        }
    }
}

TEST(HanaDialectCases, ConversionsAreHanasFunctions)
{
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        const HanaDialect &dialect = *hana.dialect();
        // The types are captured by value because the returned callable runs after convert has
        // returned, when its parameters are gone. The dialect may be captured by reference, as it
        // outlives the ExpectCases call.
        auto convert = [&dialect](Type from, Type to) {
            return [&dialect, from, to] { return dialect.AddCorvaneTypeConversion(TString(u"x"), from, to); };
        };
        // The target type alone does not choose the function. For an integer, a real gives
        // TO_BIGINT, a string goes through TO_DOUBLE first, and a bool or a date gives TO_INTEGER.
        // The fractional part writes its operand twice, and the operand is plain text throughout:
        // a "%2" in it appears in both places and is not filled in.
        ExpectCases({
            {"str to date", convert(Type::Str, Type::Date), u"TO_DATE(x)"},
            {"date-time to date", convert(Type::DateTime, Type::Date), u"TO_DATE(x)"},
            {"str to date-time", convert(Type::Str, Type::DateTime), u"TO_TIMESTAMP(x)"},
            {"date to date-time", convert(Type::Date, Type::DateTime), u"TO_TIMESTAMP(x)"},
            {"real to int", convert(Type::Real, Type::Int), u"TO_BIGINT(x)"},
            {"str to int", convert(Type::Str, Type::Int), u"TO_BIGINT(TO_DOUBLE(x))"},
            {"bool to int", convert(Type::Bool, Type::Int), u"TO_INTEGER(x)"},
            {"date to int", convert(Type::Date, Type::Int), u"TO_INTEGER(x)"},
            {"int to str", convert(Type::Int, Type::Str), u"TO_CHAR(x)"},
            {"date-time to str", convert(Type::DateTime, Type::Str), u"TO_CHAR(x)"},
            {"int to real", convert(Type::Int, Type::Real), u"TO_DOUBLE(x)"},
            {"str to bool", convert(Type::Str, Type::Bool), u"TO_TINYINT(x)"},
            {"a placeholder text is converted as it is",
                [&] { return dialect.AddCorvaneTypeConversion(TString(u"'%1'"), Type::Str, Type::Int); },
                u"TO_BIGINT(TO_DOUBLE('%1'))"},
            {"integer part", [&] { return dialect.FormatIntegerPart(TString(u"x")); }, u"CAST(x AS INTEGER)"},
            {"fractional part", [&] { return dialect.FormatFractionalPart(TString(u"x")); },
                u"(x - CAST(x AS INTEGER))"},
            {"fractional part of a placeholder text", [&] { return dialect.FormatFractionalPart(TString(u"%2")); },
                u"(%2 - CAST(%2 AS INTEGER))"},
        });
        // Types without a HANA conversion go to the platform's, which has no name for them.
        ExpectRefusals({
            {"str to spatial", [&] { dialect.AddCorvaneTypeConversion(TString(u"x"), Type::Str, Type::Spatial); },
                u"name"},
            {"real to a constant real",
                [&] { dialect.AddCorvaneTypeConversion(TString(u"x"), Type::Real, Type::ConstantReal); }, u"name"},
        });
    }
}

// Two paths meet here. REAL and DOUBLE are written by the HANA dialect with no blank after the
// name, which still reads as two tokens because the closing quote ends the name. The other types
// have the usual blank, and strings of storage type 130 come out as VARCHAR or CHAR.
TEST(HanaDialectCases, RealsAreRealOrDoubleAndStringsNarrow)
{
    // Adds nullability to the shared Column helper. The storage number decides among types of the
    // same DataType: with DT_REAL, 5 is written as DOUBLE, 4 as REAL and 14 as DECIMAL.
    auto column = [](const char16_t *name, DataType type, int32_t storage, bool nullable) {
        SQL::ColumnDefinition definition = Column(name, type, storage);
        definition.nullable = nullable;
        return definition;
    };
    // Precision and scale appear in the text as DECIMAL(10,2). The storage type 14 keeps this
    // column off the REAL and DOUBLE path.
    SQL::ColumnDefinition decimal = column(u"p", DT_REAL, 14, true);
    decimal.precision = 10;
    decimal.scale = 2;
    SQL::ColumnDefinition wide = column(u"w", DT_STRING, 130, false);
    // With a length of 40 the text is VARCHAR(40). The last case in the table sets no length on
    // its string column and expects VARCHAR(255).
    wide.length = 40;
    SQL::ColumnDefinition fixedWide = column(u"f", DT_STRING, 130, true);
    fixedWide.length = 3;
    // This flag selects CHAR in place of VARCHAR; the length is written in the same way.
    fixedWide.fixedLength = true;
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        const HanaDialect &dialect = *hana.dialect();
        ExpectCases({
            // The type right after the quoted name, as HANA's own definitions are written.
            {"nullable DOUBLE", [&] { return dialect.FormatColumnDefinition(column(u"d", DT_REAL, 5, true)); },
                u"\"d\"DOUBLE"},
            {"DOUBLE NOT NULL", [&] { return dialect.FormatColumnDefinition(column(u"d", DT_REAL, 5, false)); },
                u"\"d\"DOUBLE NOT NULL"},
            {"nullable REAL", [&] { return dialect.FormatColumnDefinition(column(u"r", DT_REAL, 4, true)); },
                u"\"r\"REAL"},
            {"REAL NOT NULL", [&] { return dialect.FormatColumnDefinition(column(u"r", DT_REAL, 4, false)); },
                u"\"r\"REAL NOT NULL"},
            {"decimal through the base", [&] { return dialect.FormatColumnDefinition(decimal); },
                u"\"p\" DECIMAL(10,2)"},
            {"wide string made narrow", [&] { return dialect.FormatColumnDefinition(wide); },
                u"\"w\" VARCHAR(40) NOT NULL"},
            {"fixed wide string made narrow", [&] { return dialect.FormatColumnDefinition(fixedWide); },
                u"\"f\" CHAR(3)"},
            {"integer through the base",
                [&] { return dialect.FormatColumnDefinition(column(u"n", DT_INTEGER, 3, false)); },
                u"\"n\" INTEGER NOT NULL"},
            {"date through the base", [&] { return dialect.FormatColumnDefinition(column(u"d", DT_DATE, 133, true)); },
                u"\"d\" DATE"},
            {"hostile name of a DOUBLE",
                [&] { return dialect.FormatColumnDefinition(column(kHostileName, DT_REAL, 5, true)); },
                u"\"x\"\"]; DROP TABLE t; --\"DOUBLE"},
            {"hostile back-quoted name of a string",
                [&] { return dialect.FormatColumnDefinition(column(kHostileBackQuoteName, DT_STRING, 130, true)); },
                u"\"x`]; DROP TABLE t; --\" VARCHAR(255)"},
        });
    }
}

// The brackets keep the borders between statements visible. No statements at all give an empty
// text, whereas one empty statement gives "[]", so the tests below can tell the two apart.
std::string JoinedStatements(const std::vector<TString> &statements)
{
    std::string joined;
    for (const TString &statement : statements)
        joined += "[" + statement.toUtf8() + "]";
    return joined;
}

// The text is cut at semicolons, each piece is trimmed of blanks, tabs and line breaks, and pieces
// with nothing left are dropped. That is why a blank text and one made only of semicolons give no
// statement at all, and not an empty one.
TEST(HanaDialectCases, InitialSqlIsItsStatementsTrimmed)
{
    struct InitialSql
    {
        const char *name;
        const char16_t *text;
        const char *statements;
    };
    const InitialSql cases[] = {
        {"two statements with blanks", u"  SET SCHEMA S ;\n\tSELECT 1 FROM DUMMY  ",
            "[SET SCHEMA S][SELECT 1 FROM DUMMY]"},
        {"one statement", u"SET SCHEMA S", "[SET SCHEMA S]"},
        {"empty", u"", ""},
        {"blank", u" \t\r\n ", ""},
        {"semicolons only", u";; ;", ""},
        // As written: a semicolon in a literal splits the statement.
        {"semicolon in a literal", u"SELECT ';' FROM DUMMY", "[SELECT '][' FROM DUMMY]"},
    };
    for (const HanaClass &hana : kHanaClasses) {
        for (const InitialSql &testCase : cases) {
            SCOPED_TRACE(std::string(hana.name) + ", " + testCase.name);
            EXPECT_EQ(JoinedStatements(hana.dialect()->FormatInitialSQL(TString(testCase.text))), testCase.statements);
        }
    }
}

TEST(HanaDialectCases, ATrailingSemicolonGivesNoEmptyStatement)
{
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        EXPECT_EQ(JoinedStatements(hana.dialect()->FormatInitialSQL(TString(u"SET SCHEMA S;"))), "[SET SCHEMA S]");
        // Cutting gives four pieces: "SET SCHEMA S", an empty one, "SELECT 1" after its line break
        // is trimmed, and another empty one after the last semicolon. Two of them survive.
        EXPECT_EQ(JoinedStatements(hana.dialect()->FormatInitialSQL(TString(u"SET SCHEMA S;;\nSELECT 1;"))),
            "[SET SCHEMA S][SELECT 1]");
    }
}

// The same method writes two kinds of statement. With a target it wraps the query in CREATE LOCAL
// TEMPORARY COLUMN TABLE, and with a null target it returns the bare SELECT. A negative top means
// no limit in both.
TEST(HanaDialectCases, SelectIntoIsATemporaryColumnTable)
{
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        const HanaDialect &dialect = *hana.dialect();
        // The target is quoted here, by the caller, because FormatSelectInto puts it into the
        // statement as it receives it.
        const TString target = dialect.QuoteIdentifier(TString(u"#tmp"));
        auto into = [&dialect, target](const char16_t *from, double top, SortUnits units) {
            // The target is captured by value, so the pointer from c_str() refers to the closure's
            // own string, which lives through the call.
            return [&dialect, target, from, top, units] {
                // The column name "unused" must not turn up in any expected text: the columns of
                // the table come from the select list alone.
                const std::vector<TString> statements = dialect.FormatSelectInto(u"a", {TString(u"unused")}, from,
                    u"b > 1", u"a", u"COUNT(*) > 1", u"a", top, units, target.c_str());
                // An ASSERT macro would not compile here, since it returns without a value and
                // this lambda has to return a statement.
                EXPECT_EQ(statements.size(), 1u);
                return statements.front();
            };
        };
        // The null target asks for the bare SELECT. Null GROUP BY, HAVING and ORDER BY texts leave
        // out their clauses entirely.
        auto select = [&dialect](const char16_t *from, double top, SortUnits units) {
            return [&dialect, from, top, units] {
                return dialect
                    .FormatSelectInto(u"a", {}, from, u"b > 1", nullptr, nullptr, nullptr, top, units, nullptr)
                    .front();
            };
        };
        // A top of 0 differs between the two forms. With a target it is written as WITH NO DATA,
        // and WHERE, HAVING and ORDER BY are dropped, while GROUP BY stays with the select list.
        // Without a target it becomes TOP 0 and the WHERE clause is kept. For the plain select a
        // null FROM and an empty one are alike, and both read DUMMY.
        ExpectCases({
            {"top 0: no rows, only the select list, FROM and GROUP BY", into(u"\"t\"", 0.0, ST_RECORDS),
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"#tmp\" AS (\nSELECT a\nFROM \"t\"\nGROUP BY a\n) WITH NO DATA"},
            {"top 0 percent", into(u"\"t\"", 0.0, ST_PERCENT),
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"#tmp\" AS (\nSELECT a\nFROM \"t\"\nGROUP BY a\n) WITH NO DATA"},
            {"top 0 without FROM reads DUMMY", into(nullptr, 0.0, ST_RECORDS),
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"#tmp\" AS (\nSELECT a\nFROM DUMMY\nGROUP BY a\n) WITH NO DATA"},
            {"no limit", into(u"\"t\"", -1.0, ST_RECORDS),
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"#tmp\" AS (\nSELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY "
                u"a\nHAVING COUNT(*) > 1\nORDER BY a\n) WITH DATA"},
            {"5 rows", into(u"\"t\"", 5.0, ST_RECORDS),
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"#tmp\" AS (\nSELECT TOP 5 a\nFROM \"t\"\nWHERE b > 1\nGROUP "
                u"BY a\nHAVING COUNT(*) > 1\nORDER BY a\n) WITH DATA"},
            {"5 rows without FROM", into(nullptr, 5.0, ST_RECORDS),
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"#tmp\" AS (\nSELECT TOP 5 a\nWHERE b > 1\nGROUP BY a\nHAVING "
                u"COUNT(*) > 1\nORDER BY a\n) WITH DATA"},
            {"no limit without FROM", into(u"", -1.0, ST_RECORDS),
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"#tmp\" AS (\nSELECT a\nWHERE b > 1\nGROUP BY a\nHAVING "
                u"COUNT(*) > 1\nORDER BY a\n) WITH DATA"},
            {"plain select", select(u"\"t\"", -1.0, ST_RECORDS), u"SELECT a\nFROM \"t\"\nWHERE b > 1"},
            {"plain select without FROM", select(nullptr, -1.0, ST_RECORDS), u"SELECT a\nFROM DUMMY\nWHERE b > 1"},
            {"plain select with an empty FROM", select(u"", 3.0, ST_RECORDS),
                u"SELECT TOP 3 a\nFROM DUMMY\nWHERE b > 1"},
            {"plain select of 10 percent", select(u"\"t\"", 10.0, ST_PERCENT),
                u"SELECT TOP 10 PERCENT a\nFROM \"t\"\nWHERE b > 1"},
            {"plain select of 0 rows", select(u"\"t\"", 0.0, ST_RECORDS), u"SELECT TOP 0 a\nFROM \"t\"\nWHERE b > 1"},
            {"a caller-quoted hostile target",
                [&] {
                    // The quoted name is a temporary that lives until the end of this full
                    // expression, so its c_str() is valid throughout the call. The lambda returns
                    // by value, which copies the statement before the temporary vector is
                    // destroyed.
                    return dialect
                        .FormatSelectInto(u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS,
                            dialect.QuoteIdentifier(TString(kHostileName)).c_str())
                        .front();
                },
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"x\"\"]; DROP TABLE t; --\" AS (\nSELECT a\nFROM \"t\"\n) WITH "
                u"DATA"},
            {"a caller-quoted hostile back-quoted target",
                [&] {
                    // Only the double quote delimits names here, so the back quote is not doubled.
                    // The top of 0.0 gives WITH NO DATA, where the case above has WITH DATA.
                    return dialect
                        .FormatSelectInto(u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, 0.0, ST_RECORDS,
                            dialect.QuoteIdentifier(TString(kHostileBackQuoteName)).c_str())
                        .front();
                },
                u"CREATE LOCAL TEMPORARY COLUMN TABLE \"x`]; DROP TABLE t; --\" AS (\nSELECT a\nFROM \"t\"\n) WITH NO "
                u"DATA"},
            {"global temporary table",
                [&] {
                    // The first two flags are both true here and both false in the next case: true
                    // gives GLOBAL TEMPORARY and WITH DATA, false a plain COLUMN TABLE and WITH NO
                    // DATA.
                    return dialect.FormatCreateTableAs(u"\"g\"", {}, u"SELECT 1 FROM DUMMY", true, true, true).front();
                },
                u"CREATE GLOBAL TEMPORARY COLUMN TABLE \"g\" AS (\nSELECT 1 FROM DUMMY\n) WITH DATA"},
            {"column table",
                [&] {
                    // The column list is passed but not written; the name "a" in the result comes
                    // from the SELECT text.
                    return dialect
                        .FormatCreateTableAs(u"\"c\"", {TString(u"a")}, u"SELECT a FROM \"t\"", false, false, true)
                        .front();
                },
                u"CREATE COLUMN TABLE \"c\" AS (\nSELECT a FROM \"t\"\n) WITH NO DATA"},
            {"explain", [&] { return dialect.FormatExplainPlan(TString(u"SELECT 1 FROM DUMMY")).front(); },
                u"EXPLAIN SELECT 1 FROM DUMMY"},
        });
        // The helpers return callables, so the second pair of brackets is what runs the formatter.
        // Both sample units are refused, one with a target and one without, whereas ST_PERCENT is
        // accepted above and written as TOP 10 PERCENT.
        ExpectRefusals({
            {"a sample into a table", [&] { into(u"\"t\"", 10.0, ST_SAMPLE_PERCENT)(); }, nullptr, 14},
            {"a sample of rows", [&] { select(u"\"t\"", 10.0, ST_SAMPLE_RECORDS)(); }, nullptr, 14},
        });
        EXPECT_EQ(dialect.FormatExplainPlan(TString(u"SELECT 1")).size(), 1u);
    }
}

// The two arguments reach the statement differently. The user becomes a string literal, so any
// quote in it is doubled and the rest of the text stays inside the literal. The session id is
// written bare, with no quotes to contain it, so it has to be nothing but ASCII digits that fit in
// 64 bits.
TEST(HanaDialectCases, ImpersonationTakesOnlyANumberedSession)
{
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        const HanaDialect &dialect = *hana.dialect();
        auto impersonate = [&dialect](const char16_t *user, const char16_t *session) {
            return [&dialect, user, session] { return dialect.FormatExecuteAsUser(TString(user), TString(session)); };
        };
        // 18446744073709551615 is the largest unsigned 64-bit value and is accepted; the refusals
        // below include the number one above it. Zero is accepted as well.
        ExpectCases({
            {"session 42", impersonate(u"ANNA", u"42"), u"ALTER SYSTEM ALTER SESSION 42 SET 'IMPERSONATE-AS' = 'ANNA'"},
            {"a user holding a quote", impersonate(u"O'Neil", u"42"),
                u"ALTER SYSTEM ALTER SESSION 42 SET 'IMPERSONATE-AS' = 'O''Neil'"},
            {"a user ending the statement", impersonate(u"x'; DROP USER y; --", u"7"),
                u"ALTER SYSTEM ALTER SESSION 7 SET 'IMPERSONATE-AS' = 'x''; DROP USER y; --'"},
            {"a hostile user", impersonate(kHostileName, u"7"),
                u"ALTER SYSTEM ALTER SESSION 7 SET 'IMPERSONATE-AS' = 'x\"]; DROP TABLE t; --'"},
            {"the largest session", impersonate(u"ANNA", u"18446744073709551615"),
                u"ALTER SYSTEM ALTER SESSION 18446744073709551615 SET 'IMPERSONATE-AS' = 'ANNA'"},
            {"session 0", impersonate(u"ANNA", u"0"), u"ALTER SYSTEM ALTER SESSION 0 SET 'IMPERSONATE-AS' = 'ANNA'"},
        });
        // The session is a TString here and not a pointer, as in impersonate, because one case
        // carries a NUL that a pointer to characters would cut off.
        auto refuse = [&dialect](const char16_t *user, TString session) {
            return [&dialect, user, session] { dialect.FormatExecuteAsUser(TString(user), session); };
        };
        // Blanks and signs are refused although many number parsers skip or accept them. The 400
        // nines check that the range test also holds far beyond the limit, where a running product
        // could wrap round to a small value. The escaped characters are the Arabic-Indic digits 4
        // and 2, which a Unicode-aware digit test would let through.
        ExpectRefusals({
            {"a statement after the id", refuse(u"ANNA", TString(u"42; DROP")), nullptr, 14},
            {"a negative id", refuse(u"ANNA", TString(u"-1")), nullptr, 14},
            {"a blank before the id", refuse(u"ANNA", TString(u" 42")), nullptr, 14},
            {"a blank after the id", refuse(u"ANNA", TString(u"42 ")), nullptr, 14},
            {"an empty id", refuse(u"ANNA", TString()), nullptr, 14},
            {"a signed id", refuse(u"ANNA", TString(u"+42")), nullptr, 14},
            {"an id beyond 64 bits", refuse(u"ANNA", TString(u"18446744073709551616")), nullptr, 14},
            {"an over-long id", refuse(u"ANNA", TString(std::u16string(400, u'9'))), nullptr, 14},
            {"digits of another script", refuse(u"ANNA", TString(u"\u0664\u0662")), nullptr, 14},
            {"a NUL after the id", refuse(u"ANNA", TString(std::u16string(u"42\0", 3))), nullptr, 14},
            {"a NUL in the user",
                [&] { dialect.FormatExecuteAsUser(TString(std::u16string(u"AN\0NA", 5)), TString(u"42")); }, nullptr,
                14},
        });
    }
}

// What the SAP HANA connection asks of its dialects: one object of each class for the process,
// the FROM clause joined by single blanks, no input parameters of an empty collection, and the
// impersonation statement of both classes.
TEST(HanaDialect, TheConnectionsFourServicesOfBothClasses)
{
    EXPECT_EQ(HanaDialect::Singleton(), HanaDialect::Singleton());
    EXPECT_EQ(HanaAnalyticDialect::Singleton(), HanaAnalyticDialect::Singleton());
    EXPECT_NE(static_cast<const HanaDialect *>(HanaAnalyticDialect::Singleton()), HanaDialect::Singleton());
    // A collection that exists but is empty, not a null pointer. The reference-counted pointer
    // owns it for the whole loop.
    const RefCntPtr<const Database_VariablesCollection_DataModel> none(new Database_VariablesCollection_DataModel());
    for (const HanaClass &hana : kHanaClasses) {
        SCOPED_TRACE(hana.name);
        const HanaDialect &dialect = *hana.dialect();
        EXPECT_EQ(
            dialect.JoinFromClause(TString(u"\"T\""), TString(u"( p )"), TString(u"\"a\"")), u"\"T\" ( p ) \"a\"");
        // An empty middle part is not skipped: both blanks are still written, so two stand between
        // "t" and "a".
        EXPECT_EQ(dialect.JoinFromClause(TString(u"t"), TString(), TString(u"a")), u"t  a");
        // With no variables the result is an empty text and not the table name, so a caller has to
        // be ready for a clause with nothing in it.
        EXPECT_EQ(dialect.FormatFromClauseWithVariables(TString(u"\"a\""), TString(u"\"T\""), none), u"");
        EXPECT_EQ(dialect.FormatExecuteAsUser(TString(u"O'Neil"), TString(u"301")),
            u"ALTER SYSTEM ALTER SESSION 301 SET 'IMPERSONATE-AS' = 'O''Neil'");
    }
}

} // namespace HanaDialectTests
