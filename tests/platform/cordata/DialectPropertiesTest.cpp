// The ODBC-family properties record in a data source description: every field written and read
// back at its limits, an empty record, a definition written before the record grew, and numbers
// outside their fields refused.
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "tests/platform/corquery/DataSourceErrorExpectation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Expression::Type;
using GenericODBC::DialectProperties;
using GenericODBC::TypeConversionPair;

// Takes the record through real XML text, not just the formatter's calls, so escaping and number
// formats are tested too. ASSERT_TRUE cannot be used here because it needs a function that returns
// void.
DialectProperties ReadBack(const DialectProperties &properties)
{
    XMLStringFormatter writer;
    DialectPropertiesFormatter::OutputProperties(writer, properties);
    DOM document;
    EXPECT_TRUE(document.SetFromXMLString(writer.GetOutput())) << writer.GetOutput().toUtf8();
    return DialectPropertiesParser(*document.GetDocumentElement()).GetProperties();
}

// What the parser throws passes through to the caller, which the test of refused input relies on.
DialectProperties Read(const char16_t *text)
{
    DOM document;
    EXPECT_TRUE(document.SetFromXMLString(TString(text)));
    return DialectPropertiesParser(*document.GetDocumentElement()).GetProperties();
}

constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr uint32_t kUInt32Max = std::numeric_limits<uint32_t>::max();

// Gives each field a value that a narrower type, a lost sign or missing escaping would change. A
// field added to the record needs a value here too, or its round trip goes untested.
DialectProperties EveryFieldAtItsLimits()
{
    DialectProperties properties;
    properties.leadCode = kUInt32Max;
    properties.leadFlag = true;
    // The highest length the parser takes: 65536 is among the refused cases below.
    properties.maxIdentifierLength = 65535;
    properties.identifierQuote = TString(u"\"");
    // Markup characters need escaping, a raw tab in an XML attribute would be read back as a
    // space, and the last character lies outside the basic plane, so it takes two UTF-16 units.
    properties.spareText = TString(u"<&\"'>\t\U0001F600");
    properties.identifierChars = TString(u"_ABCabc0123$#");
    properties.flag1 = properties.flag2 = properties.flag3 = properties.flag4 = true;
    properties.supportedAggregations = {kInt32Min, 0, 44, kInt32Max};
    properties.capabilities = {0, 1430333930, kUInt32Max};
    properties.secondaryCapabilities = {2142530211, kUInt32Max};
    properties.codeSet = {0, 24};
    properties.datePartSet = {0, 9};
    // A list of sets, so both the order and the empty first set must survive. Dropping the empty
    // one would shift the others.
    properties.datePartSetsA = {std::set<uint8_t>{}, std::set<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        std::set<uint8_t>{255}, std::set<uint8_t>{0, 1, 2, 4, 6, 7, 8, 9}};
    properties.extraSetA = {kUInt32Max};
    properties.datePartSetB = {4};
    properties.extraSetB = {0, 1};
    properties.datePartSetC = {0, 255};
    // The last entry is a raw pair with all sixteen bits set, so both halves are read back at 255,
    // the highest value a half may have.
    properties.typeConversions = {
        TypeConversionPair(Type::Int, Type::Real), TypeConversionPair(Type::Str, Type::DateTime), 0xFFFF};
    properties.secondaryTypeConversions = {TypeConversionPair(Type::Real, Type::Real)};
    // The same two numbers appear in both orders, so a reader that swapped or sorted the halves of
    // a pair would be noticed in the signs.
    properties.odbcConversions = {{kInt32Min, kInt32Max}, {-7, 12}, {12, -7}};
    // Each key may appear once. The keys go up to 255, while the values use the full signed 32-bit
    // range.
    properties.odbcTypeOf = {{0, kInt32Min}, {3, -5}, {255, kInt32Max}};
    properties.smallSetA = {0, 1, 2, 3};
    properties.smallSetB = {0, 4};
    properties.topStyle = kInt32Min;
    properties.dbmsName = TString(u"Datenbank \"\u00DC\" <&>");
    properties.dbmsVersion = TString(u"15.4");
    properties.driverName = TString(u"psqlodbcw.so");
    properties.driverVersion = TString(u"13.02");
    // Both flags are the opposite of an empty record's, so a flag that was not written or not read
    // would show up as a difference.
    properties.supportsSchemas = false;
    properties.supportsCatalogs = true;
    properties.functions = {TString(u"LOWER"), TString(u"SUM")};
    properties.nullCollation = kInt32Max;
    properties.takesNullsOrdering = true;
    properties.backslashEscapes = true;
    return properties;
}

TEST(DialectBaseProperties, EveryFieldReadsBackAtItsLimits)
{
    const DialectProperties properties = EveryFieldAtItsLimits();
    EXPECT_EQ(ReadBack(properties), properties);
    // A second round takes one number to its other limit and fills the set that was empty. The
    // final inequality shows that the comparison does look at these fields; if it ignored them,
    // the equalities above would prove little.
    DialectProperties other = properties;
    other.topStyle = kInt32Max;
    other.datePartSetsA[0] = {7};
    EXPECT_EQ(ReadBack(other), other);
    EXPECT_NE(other, properties);
}

TEST(DialectBaseProperties, AnEmptyRecordReadsBackEmpty)
{
    // Empty texts and sets have to come back as the defaults, without an error for something left
    // out.
    EXPECT_EQ(ReadBack(DialectProperties()), DialectProperties());
}

TEST(DialectBaseProperties, ADefinitionWrittenBeforeTheRecordGrewStillReads)
{
    // The older form has eight attributes and a list of functions, with no set elements and none
    // of the later flags or codes. Whatever it lacks must take its default, so a newly added field
    // may not be made mandatory when reading.
    const DialectProperties read = Read(u"<odbc-dialect identifier-quote=\"`\" dbms-name=\"Db\" dbms-version=\"3.5.1\" "
                                        u"driver-name=\"libodbc.so\" driver-version=\"\" max-identifier-length=\"128\" "
                                        u"supports-schemas=\"true\" supports-catalogs=\"false\">"
                                        u"<function name=\"LOWER\"/><function name=\"SUM\"/></odbc-dialect>");
    // The schema and catalog flags and the empty driver version are not set here, because the
    // values in the text equal the defaults: true, false and empty.
    DialectProperties expected;
    expected.identifierQuote = TString(u"`");
    expected.dbmsName = TString(u"Db");
    expected.dbmsVersion = TString(u"3.5.1");
    expected.driverName = TString(u"libodbc.so");
    expected.maxIdentifierLength = 128;
    expected.functions = {TString(u"LOWER"), TString(u"SUM")};
    EXPECT_EQ(read, expected);
}

TEST(DialectBaseProperties, NumbersOutsideTheirFieldsAndUnknownSetsAreRefused)
{
    // An element left open on purpose. It has the required attributes except the maximum
    // identifier length, and each case adds its own ending.
    const TString head(u"<odbc-dialect identifier-quote=\"\" dbms-name=\"\" dbms-version=\"\" driver-name=\"\" "
                       u"driver-version=\"\" supports-schemas=\"true\" supports-catalogs=\"false\" ");
    struct BadCase
    {
        const char *name;
        const char16_t *rest;
        // A piece of the expected message, either the offending value or the name of the attribute
        // or set, so a case cannot pass on some unrelated error.
        const char16_t *textPart;
    };
    // Cases that are not about the length give a valid length of 1, so that only the part under
    // test is wrong. The numbers are one past their limits: 4294967296 is 2^32 for an unsigned
    // field, 2147483648 is 2^31 for a signed one, and 256 is one more than 8 bits hold.
    const BadCase cases[] = {
        {"a length above 65535", u"max-identifier-length=\"65536\"/>", u"65536"},
        {"a negative length", u"max-identifier-length=\"-1\"/>", u"max-identifier-length"},
        {"a length with letters", u"max-identifier-length=\"12abc\"/>", u"12abc"},
        {"no length", u"/>", u"is missing"},
        {"a lead code above 32 bits", u"max-identifier-length=\"1\" lead-code=\"4294967296\"/>", u"lead-code"},
        {"a top style above 32 bits", u"max-identifier-length=\"1\" top-style=\"2147483648\"/>", u"top-style"},
        {"a flag that is no flag", u"max-identifier-length=\"1\" flag3=\"maybe\"/>", u"flag3"},
        {"a date part above 8 bits",
            u"max-identifier-length=\"1\"><set name=\"date-part-set-b\" values=\"4 256\"/></odbc-dialect>", u"256"},
        {"a type pair above 8 bits",
            u"max-identifier-length=\"1\"><set name=\"type-conversions\" values=\"1:256\"/></odbc-dialect>", u"1:256"},
        {"a pair without its second",
            u"max-identifier-length=\"1\"><set name=\"odbc-conversions\" values=\"4\"/></odbc-dialect>", u"pair"},
        {"a type with two ODBC types",
            u"max-identifier-length=\"1\"><set name=\"odbc-type-of\" values=\"3:4 3:5\"/></odbc-dialect>",
            u"two ODBC types"},
        {"an unknown set", u"max-identifier-length=\"1\"><set name=\"capabilitys\" values=\"1\"/></odbc-dialect>",
            u"capabilitys"},
        {"a set given twice",
            u"max-identifier-length=\"1\"><set name=\"code-set\" values=\"1\"/><set name=\"code-set\" values=\"2\"/>"
            u"</odbc-dialect>",
            u"given twice"},
    };
    for (const BadCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ExpectDataSourceError([&] { Read((head + testCase.rest).c_str()); }, 4, testCase.textPart);
    }
}

} // namespace
