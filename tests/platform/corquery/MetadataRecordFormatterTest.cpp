/*
 * Checks that MetadataRecord survives being written as XML and read back, and that malformed XML
 * is refused. The sample records of RecordTable go through FormatRecords into a formatter, come
 * back through ParseRecords and are compared by ExpectSameRecords. That comparison sees no more
 * than the record's own equality does, so one test changes a field at a time and checks the
 * equality before the round trip. Further tests compare the text with a stored reference and cover
 * the modifier callback, the defaults and the error messages. Output may be read only after the
 * container element has been closed.
 */
#include "platform/corquery/MetadataRecordFormatter.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// The name appears in failure messages and is not written to the XML.
struct NamedRecord
{
    const char *name;
    MetadataRecord record;
};

// A column with values at the edges of what the format must carry; the comments below say what the
// less obvious ones are for.
MetadataRecord FullColumn()
{
    MetadataRecord record(MetadataRecordClass::Column, u"Kunde Name", OLEDBType::DBTYPE_WSTR, DT_STRING);
    // Blanks and brackets inside a component must not be taken for the quoting of a name, and the
    // last component is a character beyond 16 bits, stored as a surrogate pair.
    record.SetLocalName(QualifiedName({u"Verk\u00E4ufe", u"Kunde [Name]", u"\U0001F600"}));
    record.SetRemoteAlias(u"kunde_name");
    // The dot belongs to one component and must not split it in two, and the empty last component
    // must not be lost: three parts go in and three come out.
    record.SetParentName(QualifiedName({u"dbo", u"Orders.2024", u""}));
    record.SetOrdinal(0);
    // The largest unsigned 64-bit number, 18446744073709551615, does not fit a signed integer, so
    // a reader that goes through int64_t would fail here.
    record.SetWidth(std::numeric_limits<uint64_t>::max());
    record.SetContainsNull(false);
    record.SetPaddedSemantics(true);
    record.SetCastToLocalType(true);
    record.SetCollation(Collation(u"LEN_RUS_S2", Collation::CaseSensitive, Collation::AccentInsensitive,
        Collation::SortStroke, Collation::PunctIgnore, 65001));
    // XML parsers turn raw line breaks and tabs in attribute values into blanks, and a raw
    // carriage return into a line feed, so these characters survive only when written as character
    // references. The outer blanks must not be trimmed.
    record.SetServerCaption(u" Kunde\n\"Name\"\t<1> & \r ");
    // An empty name that was set is different from one that was not set.
    record.SetFamilyName(u"");
    record.SetHidden(true);
    record.SetLayered(true);
    record.SetAggType(40);
    record.SetAliasTypesDefined(std::numeric_limits<uint32_t>::max());
    record.SetAttribute(
        MetadataRecordAttributes::attrDebugRemoteType, DataValue(GetUnknownCollation(), u"WSTR{charset=0,charform=2}"));
    return record;
}

MetadataRecord DataSourceRecord()
{
    MetadataRecord record(MetadataRecordClass::DataSource, u"", OLEDBType::DBTYPE_EMPTY, DT_UNKNOWN);
    // The value is itself an XML document, with an entity, a CDATA section, a stray CDATA end mark
    // and mixed line ends. It has to come back as the same text, not as parsed elements.
    record.SetAttribute(XMLTokens::attrDatasource,
        DataValue(GetUnknownCollation(),
            u"<?xml version='1.0'?>\r\n<datasource name='S&amp;R'>\n  <connection class='sqllayered'/>\n"
            u"  <![CDATA[ ]]> ]]>\n</datasource>\n"));
    record.SetAttribute(u"collation", DataValue(GetUnknownCollation(), u"LEN_RUS"));
    record.SetAttribute(XMLTokens::attrCharset, DataValue(std::numeric_limits<int64_t>::min()));
    record.SetAttribute(u"CAP_CREATE_TEMP_TABLES", DataValue(true));
    record.SetAttribute(u"CAP_QUERY_USE_QUERY_FUSION", DataValue(false));
    record.SetAttribute(u"extract-active", DataValue(false));
    record.SetAttribute(u"data-update-time", DataValue(GetUnknownCollation(), u"2024-02-29 13:45:07"));
    return record;
}

MetadataRecord TypedAttributes()
{
    MetadataRecord record(MetadataRecordClass::Measure, u"Profit", OLEDBType::DBTYPE_NUMERIC, DT_REAL);
    // The limits of int32_t at both ends, the scale being negative.
    record.SetPrecision(std::numeric_limits<int32_t>::max());
    record.SetScale(std::numeric_limits<int32_t>::min());
    record.SetOrdinal(-1);
    record.SetContainsNull(true);
    DataValue decimal;
    // The value carries two further numbers, 10 and 3, and these must return along with 12.345.
    decimal.SetDecimal(12.345, 10, 3);
    // The label doubles as the attribute's name, so labels have to differ: the parser refuses a
    // name that appears twice. Strings such as %null% imitate markers and must stay strings. NaN
    // is unequal to itself as a plain double, so the round trip passes only if the record's
    // equality treats two NaN values as the same. The nulls are listed by type because the type of
    // a null has to survive as well.
    const std::pair<const char16_t *, DataValue> values[] = {
        {u"int max", DataValue(std::numeric_limits<int64_t>::max())},
        {u"int min", DataValue(std::numeric_limits<int64_t>::min())},
        {u"real nan", DataValue(std::nan(""))},
        {u"real +inf", DataValue(std::numeric_limits<double>::infinity())},
        {u"real -inf", DataValue(-std::numeric_limits<double>::infinity())},
        {u"real -0", DataValue(-0.0)},
        {u"real tiny", DataValue(std::numeric_limits<double>::denorm_min())},
        {u"real max", DataValue(std::numeric_limits<double>::max())},
        {u"decimal", decimal},
        {u"date 1969", DataValue(DateTime(1969, 7, 20), DT_DATE)},
        {u"datetime 2099", DataValue(DateTime(2099, 12, 31, 23, 59, 59, 0.999999))},
        {u"datetime year 1", DataValue(DateTime(1, 1, 1, 0, 0, 0, 0.000001))},
        {u"bool", DataValue(true)},
        {u"string empty", DataValue(GetUnknownCollation(), u"")},
        {u"string blanks", DataValue(GetUnknownCollation(), u"  \n\t ")},
        {u"string like null", DataValue(GetUnknownCollation(), u"%null%")},
        {u"string like special", DataValue(GetUnknownCollation(), u"%special:7%")},
        {u"string with collation",
            DataValue(Collation(u"de_DE", Collation::CaseInsensitive, Collation::AccentDefault, Collation::SortPhonetic,
                          Collation::PunctRespect, 1252),
                u"Stra\u00DFe \U0001F600")},
        {u"string binary collation", DataValue(GetBinaryCollation(), u"abc")},
        {u"string unknown collation in capitals", DataValue(Collation(u"UNKNOWN"), u"x")},
        {u"null integer", DataValue::MakeNull(DT_INTEGER)},
        {u"null real", DataValue::MakeNull(DT_REAL)},
        {u"null string", DataValue::MakeNull(DT_STRING)},
        {u"null datetime", DataValue::MakeNull(DT_DATETIME)},
        {u"null boolean", DataValue::MakeNull(DT_BOOLEAN)},
        {u"null date", DataValue::MakeNull(DT_DATE)},
        {u"null unknown", DataValue()},
        {u"error value", DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_REAL)},
        {u"other special kind", DataValue::MakeSpecial(23, DT_STRING)},
    };
    for (const auto &[name, value] : values)
        record.SetAttribute(name, value);
    return record;
}

MetadataRecord ForeignKey()
{
    MetadataRecord record(MetadataRecordClass::ForeignKey, u"FK_Orders_Kunden", OLEDBType::DBTYPE_EMPTY, DT_UNKNOWN);
    // Dots and closing brackets inside components, here and in the parent name, would break a
    // reader that splits or unquotes names carelessly.
    record.SetLocalName(QualifiedName({u"sch.ema", u"Orders]]", u"kunde_id"}));
    record.SetParentName(QualifiedName({u"schema", u"[Kunden]", u"id"}));
    record.SetOrdinal(2);
    // A width of 0 that was set must not come back as a missing width.
    record.SetWidth(0);
    return record;
}

std::vector<NamedRecord> RecordTable()
{
    // The cast gives a class number outside the listed enumerators, and this number has to pass
    // through unchanged. Remote type 4095 likewise is carried as a plain number.
    MetadataRecord unlisted(static_cast<MetadataRecordClass>(6), u"x", 4095, DT_BOOLEAN);
    MetadataRecord emptyComponent(MetadataRecordClass::Statistics, u"", OLEDBType::DBTYPE_DBTIMESTAMP, DT_DATETIME);
    // A name with one empty component is not the same as a name without components.
    emptyComponent.SetLocalName(QualifiedName({u""}));
    // States the unknown collation explicitly, which has to remain distinguishable from a record
    // that states none.
    emptyComponent.SetCollation(Collation());
    MetadataRecord hierarchy(MetadataRecordClass::Hierarchy, u"[Time].[Calendar]", 3, DT_UNKNOWN);
    hierarchy.SetAttribute(MetadataRecordAttributes::attrHierarchyUser, DataValue(true));
    hierarchy.SetAttribute(MetadataRecordAttributes::attrAllMember, DataValue(GetUnknownCollation(), u"[All]"));
    return {
        {"full column", FullColumn()},
        {"default record", MetadataRecord()},
        {"typed attributes", TypedAttributes()},
        {"data source record", DataSourceRecord()},
        {"foreign key", ForeignKey()},
        {"unlisted class", unlisted},
        {"empty name component and unknown collation", emptyComponent},
        {"hierarchy", hierarchy},
    };
}

void FormatRecords(const std::vector<NamedRecord> &records, XMLFormatter &formatter, bool compact)
{
    formatter.OutputHeader();
    // The element is closed when this object goes out of scope at the end of the function, so
    // callers may read the formatter's output once the call has returned.
    XMLFormatter::Indenter container(formatter, MetadataRecordFormatter::tagMetadataRecords);
    MetadataRecordFormatter recordFormatter(formatter, XMLOutputContext(), compact);
    for (const NamedRecord &entry : records)
        recordFormatter.Format(entry.record);
}

std::vector<MetadataRecord> ParseRecords(const TString &text)
{
    DOM document;
    // Reports the parser's errors but does not stop; the required child on the next line then
    // decides whether there is something to read.
    EXPECT_TRUE(document.SetFromXMLString(text)) << document.GetConcatenatedErrors().toUtf8();
    const DOMElement &container = document.GetRoot().GetRequiredChild(MetadataRecordFormatter::tagMetadataRecords);
    return MetadataRecordFormatter::ParseAll(container);
}

void ExpectSameRecords(
    const std::vector<NamedRecord> &expected, const std::vector<MetadataRecord> &actual, const std::string &how)
{
    // The sizes must agree before the loop indexes both lists. The assertion leaves this helper
    // only, so a calling loop goes on with its next combination.
    ASSERT_EQ(actual.size(), expected.size()) << how;
    for (std::size_t index = 0; index < expected.size(); ++index)
        EXPECT_TRUE(actual[index] == expected[index].record) << how << ": " << expected[index].name;
}

TEST(MetadataXmlTest, RecordsRoundTripFieldForField)
{
    const std::vector<NamedRecord> records = RecordTable();
    // Four combinations: full and compact form, each indented and on one line. Indentation must
    // not leak into values, which the attributes made up of blanks and line breaks would show.
    for (bool compact : {false, true}) {
        for (const auto &[indent, newline] : {std::pair<const char16_t *, const char16_t *>(u"  ", u"\n"),
                 std::pair<const char16_t *, const char16_t *>(u"", u"")}) {
            XMLStringFormatter formatter(indent, newline);
            FormatRecords(records, formatter, compact);
            // The first character of an empty indent is the terminating zero, so the label then
            // reads "one line".
            ExpectSameRecords(records, ParseRecords(formatter.GetOutput()),
                std::string(compact ? "compact" : "full") + (*indent ? ", indented" : ", one line"));
        }
    }
}

TEST(MetadataXmlTest, RecordsRoundTripThroughAFile)
{
    const std::vector<NamedRecord> records = RecordTable();
    CorTest::TempDir folder;
    const TPath path(folder / "metadata.xml");
    {
        // The inner block destroys the formatter before the file is read, so what it has written
        // is complete on disk by then.
        XMLFileFormatter formatter(path, u"", u"");
        FormatRecords(records, formatter, false);
    }
    DOM document;
    ASSERT_TRUE(document.SetFromXMLFile(path)) << document.GetConcatenatedErrors().toUtf8();
    ExpectSameRecords(records,
        MetadataRecordFormatter::ParseAll(
            document.GetRoot().GetRequiredChild(MetadataRecordFormatter::tagMetadataRecords)),
        "file");
}

// Each field on its own: the record differs from the default (so equality looks at it) and the
// difference survives the wire in both forms (so the formatter writes it and the parser reads it).
TEST(MetadataXmlTest, EveryFieldIsComparedAndCarried)
{
    struct Change
    {
        const char *field;
        // Applied to a default record, so a change has to set a value that differs from the
        // default.
        std::function<void(MetadataRecord &)> apply;
    };
    // Several entries set a value that reads just like an unset field. Contains null is true when
    // not stated, so stating true changes nothing but the fact that it is stated; 0 for ordinal,
    // width, precision and scale and the empty captions work the same way. An equality or a
    // formatter that looks at the plain value alone would miss them.
    const Change changes[] = {
        {"class", [](MetadataRecord &r) { r.SetClass(MetadataRecordClass::DataSource); }},
        {"local name", [](MetadataRecord &r) { r.SetLocalName(QualifiedName({u"a"})); }},
        {"empty local name component", [](MetadataRecord &r) { r.SetLocalName(QualifiedName({u""})); }},
        {"remote name", [](MetadataRecord &r) { r.SetRemoteName(u"a"); }},
        {"remote alias", [](MetadataRecord &r) { r.SetRemoteAlias(u"a"); }},
        {"parent name",
            [](MetadataRecord &r) {
                r.SetParentName(QualifiedName({u"p", u"q"}));
            }},
        {"remote type", [](MetadataRecord &r) { r.SetRemoteType(OLEDBType::DBTYPE_DBTIMESTAMP); }},
        {"negative remote type", [](MetadataRecord &r) { r.SetRemoteType(-1); }},
        {"local type", [](MetadataRecord &r) { r.SetLocalType(DT_INTEGER); }},
        {"cast to local type", [](MetadataRecord &r) { r.SetCastToLocalType(true); }},
        {"aggregation", [](MetadataRecord &r) { r.SetAggType(3); }},
        {"ordinal 0", [](MetadataRecord &r) { r.SetOrdinal(0); }},
        {"width 0", [](MetadataRecord &r) { r.SetWidth(0); }},
        {"precision 0", [](MetadataRecord &r) { r.SetPrecision(0); }},
        {"scale 0", [](MetadataRecord &r) { r.SetScale(0); }},
        {"contains null stated true", [](MetadataRecord &r) { r.SetContainsNull(true); }},
        {"contains null false", [](MetadataRecord &r) { r.SetContainsNull(false); }},
        {"padded semantics", [](MetadataRecord &r) { r.SetPaddedSemantics(true); }},
        {"unknown collation stated", [](MetadataRecord &r) { r.SetCollation(Collation()); }},
        {"collation charset", [](MetadataRecord &r) { r.SetCollation(Collation(u"unknown", {}, {}, {}, {}, 7)); }},
        {"collation name in capitals", [](MetadataRecord &r) { r.SetCollation(Collation(u"UNKNOWN")); }},
        {"empty server caption", [](MetadataRecord &r) { r.SetServerCaption(u""); }},
        {"empty family name", [](MetadataRecord &r) { r.SetFamilyName(u""); }},
        {"hidden", [](MetadataRecord &r) { r.SetHidden(true); }},
        {"layered", [](MetadataRecord &r) { r.SetLayered(true); }},
        {"alias types", [](MetadataRecord &r) { r.SetAliasTypesDefined(8); }},
        {"attribute", [](MetadataRecord &r) { r.SetAttribute(u"a", DataValue(int64_t{1})); }},
        {"attribute real precision",
            [](MetadataRecord &r) {
                DataValue value;
                // Sets one of the two accompanying numbers and gives the other as -1, so the pair
                // is carried even when it is not complete.
                value.SetDecimal(1.5, 4, -1);
                r.SetAttribute(u"a", value);
            }},
        {"attribute string charset",
            [](MetadataRecord &r) { r.SetAttribute(u"a", DataValue(Collation(u"unknown", {}, {}, {}, {}, 3), u"x")); }},
    };
    const MetadataRecord original;
    for (const Change &change : changes) {
        MetadataRecord changed;
        change.apply(changed);
        // Has to hold before the round trip means something: if equality ignored the field, a
        // record that lost it on the way would still compare as the same.
        EXPECT_FALSE(changed == original) << change.field << ": equality must see the field";
        const std::vector<NamedRecord> one{{change.field, changed}};
        for (bool compact : {false, true}) {
            XMLStringFormatter formatter(u"", u"");
            FormatRecords(one, formatter, compact);
            ExpectSameRecords(one, ParseRecords(formatter.GetOutput()), compact ? "compact" : "full");
        }
    }
}

// The wire form our peers read, reviewed like code. Regenerate with COR_UPDATE_REFERENCES=1.
TEST(MetadataXmlTest, WireFormMatchesTheReference)
{
    XMLStringFormatter formatter;
    FormatRecords(RecordTable(), formatter, false);
    // The added line break lets the stored reference end with a newline.
    const std::string actual = formatter.GetOutput().toUtf8() + "\n";
    // The macro's path is resolved from the program's folder, so the result does not depend on the
    // working directory.
    const std::string reference = CorTest::FromProgramFolder(METADATA_RECORDS_REFERENCE);
    // Only the exact value 1 rewrites the reference. The comparison below then reads back what was
    // just written and passes, so the changed file has to be checked by hand.
    if (const char *update = std::getenv("COR_UPDATE_REFERENCES"); update && std::string(update) == "1")
        CorTest::WriteFile(reference, actual);
    EXPECT_EQ(actual, CorTest::ReadFile(reference));
}

TEST(MetadataXmlTest, ModifierChangesOnlyTheWrittenCopy)
{
    const MetadataRecord original = FullColumn();
    XMLStringFormatter formatter(u"", u"");
    {
        XMLFormatter::Indenter container(formatter, MetadataRecordFormatter::tagMetadataRecords);
        // The modifier receives a record it may change, although Format is given a const one. The
        // checks at the end show that it worked on a copy: the parsed record is visible and lacks
        // the attribute, the original is still hidden and has it.
        MetadataRecordFormatter recordFormatter(formatter, XMLOutputContext(), false, [](MetadataRecord &record) {
            record.SetHidden(false);
            record.RemoveAttribute(MetadataRecordAttributes::attrDebugRemoteType);
        });
        recordFormatter.Format(original);
        // With a default output context the target version is the common one.
        EXPECT_EQ(recordFormatter.GetContext().GetTargetDocumentVersion(), VersionNumber(XMLTokens::versionCommon));
    }
    const std::vector<MetadataRecord> parsed = ParseRecords(formatter.GetOutput());
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_FALSE(parsed[0].IsHidden());
    EXPECT_FALSE(parsed[0].HasAttribute(MetadataRecordAttributes::attrDebugRemoteType));
    EXPECT_TRUE(original.IsHidden());
    EXPECT_TRUE(original.HasAttribute(MetadataRecordAttributes::attrDebugRemoteType));
}

TEST(MetadataXmlTest, ConstructorAndReadersGiveTheDocumentedDefaults)
{
    // The one name passed in fills the local name, the remote name and the remote alias.
    const MetadataRecord record(MetadataRecordClass::Column, u"COL", OLEDBType::DBTYPE_DBTIMESTAMP, DT_DATETIME);
    EXPECT_EQ(record.GetLocalName(), QualifiedName({u"COL"}));
    EXPECT_EQ(record.GetRemoteName(), u"COL");
    EXPECT_EQ(record.GetRemoteAlias(), u"COL");
    EXPECT_FALSE(record.HasParentName());
    EXPECT_FALSE(record.HasCollation());
    // Reading a collation that was not set gives the unknown collation, so callers need
    // HasCollation to tell the two apart.
    EXPECT_EQ(record.GetCollation(), GetUnknownCollation());
    EXPECT_FALSE(record.HasContainsNull());
    // Without a statement a column is taken to contain nulls, the cautious answer; HasContainsNull
    // tells whether it was stated.
    EXPECT_TRUE(record.GetContainsNull());
    EXPECT_FALSE(record.HasScale());
    EXPECT_TRUE(record.GetAttribute(u"missing").IsNull());

    MetadataRecord withAttributes = record;
    // The readers convert between types: the text TRUE reads as a boolean and the integer 7 as the
    // string "7". For a missing attribute the caller's default is returned.
    withAttributes.SetAttribute(u"flag", DataValue(GetUnknownCollation(), u"TRUE"));
    withAttributes.SetAttribute(u"count", DataValue(int64_t{7}));
    EXPECT_TRUE(withAttributes.GetBoolAttribute(u"flag"));
    EXPECT_TRUE(withAttributes.GetBoolAttribute(u"missing", true));
    EXPECT_EQ(withAttributes.GetIntAttribute(u"count"), 7);
    EXPECT_EQ(withAttributes.GetStringAttribute(u"count"), u"7");
    // The result says whether there was something to remove, so the second call gives false.
    EXPECT_TRUE(withAttributes.RemoveAttribute(u"count"));
    EXPECT_FALSE(withAttributes.RemoveAttribute(u"count"));
}

// A record from the wire that is not well formed is refused with a message that names the field
// and leaves its value out.
TEST(MetadataXmlTest, MalformedRecordsAreRefusedNamingTheField)
{
    struct Case
    {
        const char *name;
        std::u16string xml;
        // A part of the message that identifies the field or the attribute at fault.
        std::u16string named;
    };
    // SECRET-TEXT marks values that must not be repeated in the message. Some entries are numbers
    // of the right kind but out of range: 99999999999 exceeds 32 bits, and -1 is no width. Others
    // show how strict the reader is: yes and 1 are not accepted as booleans, and an empty ordinal
    // is an error instead of counting as not set.
    const Case cases[] = {
        {"other element", u"<column name='SECRET-TEXT'/>", u"'column' is not a metadata-record"},
        {"class not a number", u"<metadata-record class='SECRET-TEXT'/>", u"'class'"},
        {"remote type too large", u"<metadata-record remote-type='99999999999'/>", u"'remote-type'"},
        {"local type unknown", u"<metadata-record local-type='7'/>", u"'local-type'"},
        {"width negative", u"<metadata-record width='-1'/>", u"'width'"},
        {"ordinal empty", u"<metadata-record ordinal=''/>", u"'ordinal'"},
        {"nullability not a boolean", u"<metadata-record contains-null='yes'/>", u"'contains-null'"},
        {"hidden not a boolean", u"<metadata-record hidden='1'/>", u"'hidden'"},
        {"collation without name", u"<metadata-record><collation case='1'/></metadata-record>", u"has no 'name'"},
        {"collation option out of range", u"<metadata-record><collation name='x' case='3'/></metadata-record>",
            u"'case'"},
        {"attribute without value", u"<metadata-record><attribute name='a' type='0'/></metadata-record>",
            u"has no 'value'"},
        {"attribute without type", u"<metadata-record><attribute name='a' value='1'/></metadata-record>",
            u"has no 'type'"},
        {"attribute of the wrong type",
            u"<metadata-record><attribute name='a' type='0' value='SECRET-TEXT'/></metadata-record>", u"attribute 'a'"},
        {"attribute precision too large",
            u"<metadata-record><attribute name='a' type='1' value='1' precision='300'/></metadata-record>",
            u"'precision'"},
        {"attribute twice",
            u"<metadata-record><attribute name='a' type='0' value='1'/><attribute name='a' type='0' value='2'/>"
            u"</metadata-record>",
            u"'a' appears twice"},
    };
    for (const Case &testCase : cases) {
        DOM document;
        // The XML itself must parse, so that the refusal comes from the record parser and not from
        // the DOM.
        ASSERT_TRUE(document.SetFromXMLString(testCase.xml)) << testCase.name;
        try {
            MetadataRecordFormatter::Parse(*document.GetDocumentElement());
            ADD_FAILURE() << testCase.name << ": accepted";
        } catch (const CorvaneException &exception) {
            // Looks at the concatenated messages, so a value repeated in an inner message would be
            // found as well.
            const TString message = exception.GetConcatenatedMessages();
            EXPECT_TRUE(message.contains(testCase.named)) << testCase.name << ": " << message.toUtf8();
            EXPECT_FALSE(message.contains(u"SECRET-TEXT")) << testCase.name;
        }
    }
}

} // namespace
