/*
 * Writes metadata records as XML elements and reads them back. The plain fields are driven by one
 * table whose rows pair a writer with a reader; Format and Parse both walk it, so a field's two
 * directions sit side by side. The collation and the named attributes follow as child elements
 * with their own write and read functions. Reading starts from a default record and changes only
 * what the XML states, so whatever the writer leaves out must equal the default. Input that cannot
 * be read ends in an exception that names the field, attribute or element concerned.
 */
#include "platform/corquery/MetadataRecordFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <limits>
#include <optional>
#include <type_traits>

namespace {

// Field names of the XML form; readers on the other side of the wire use the same.
constexpr const char16_t *kClass = u"class";
constexpr const char16_t *kRemoteName = u"remote-name";
constexpr const char16_t *kRemoteAlias = u"remote-alias";
constexpr const char16_t *kLocalName = u"local-name";
constexpr const char16_t *kParentName = u"parent-name";
constexpr const char16_t *kRemoteType = u"remote-type";
constexpr const char16_t *kLocalType = u"local-type";
constexpr const char16_t *kCastToLocalType = u"cast-to-local-type";
constexpr const char16_t *kAggregation = u"aggregation";
constexpr const char16_t *kOrdinal = u"ordinal";
constexpr const char16_t *kWidth = u"width";
// Precision and scale name attributes in two places: on the record element, where they are 32-bit
// facts of the column, and on an attribute element, where they are 8-bit properties of its value.
constexpr const char16_t *kPrecision = u"precision";
constexpr const char16_t *kScale = u"scale";
constexpr const char16_t *kContainsNull = u"contains-null";
constexpr const char16_t *kPaddedSemantics = u"padded-semantics";
constexpr const char16_t *kServerCaption = u"server-caption";
constexpr const char16_t *kFamilyName = u"family-name";
constexpr const char16_t *kHidden = u"hidden";
constexpr const char16_t *kLayered = u"layered";
constexpr const char16_t *kAliasTypesDefined = u"alias-types-defined";

// The same element describes the record's own collation and, nested in an attribute element, the
// collation of a string value.
constexpr const char16_t *kTagCollation = u"collation";
constexpr const char16_t *kCollationName = u"name";
constexpr const char16_t *kCollationCase = u"case";
constexpr const char16_t *kCollationAccent = u"accent";
constexpr const char16_t *kCollationSort = u"sort";
constexpr const char16_t *kCollationPunct = u"punct";
constexpr const char16_t *kCollationCharset = u"charset";

constexpr const char16_t *kTagAttribute = u"attribute";
constexpr const char16_t *kAttributeName = u"name";
constexpr const char16_t *kAttributeType = u"type";
constexpr const char16_t *kAttributeValue = u"value";

// The single exit for bad input in this code, so each message starts with the same words.
[[noreturn]] void ThrowMalformed(const TString &problem)
{
    throw CorvaneException(TString(u"Malformed metadata record: ") + problem);
}

// Field values are left out of the messages: a record may carry a whole data source document.
[[noreturn]] void ThrowBadField(const TString &field, const char16_t *expected)
{
    ThrowMalformed(TFormatString(u"the field '%1' is not %2").arg(field).arg(expected));
}

// Parses at the widest width and then narrows with a range check. For int8_t the text "300" parses
// as a number but exceeds 127, so it is refused instead of being cut down to 44.
template<typename Integer>
Integer ReadInteger(const TString &text, const TString &field)
{
    bool ok = false;
    // The split by sign is needed for uint64_t, whose upper half does not fit in a long long.
    if constexpr (std::numeric_limits<Integer>::is_signed) {
        const long long value = text.toLongLong(&ok);
        if (!ok || value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
            ThrowBadField(field, u"a number in range");
        return static_cast<Integer>(value);
    } else {
        const unsigned long long value = text.toULongLong(&ok);
        if (!ok || value > std::numeric_limits<Integer>::max())
            ThrowBadField(field, u"a number in range");
        return static_cast<Integer>(value);
    }
}

bool ReadBool(const TString &text, const TString &field)
{
    bool value = false;
    if (!XMLFormatter::ParseBooleanAttribute(text, value))
        ThrowBadField(field, u"\"true\" or \"false\"");
    return value;
}

DataType ReadDataType(const TString &text, const TString &field)
{
    const int value = ReadInteger<int>(text, field);
    // The cast below is made only for numbers found in the table of known encodings, so an
    // unlisted number never becomes a DataType.
    if (DataValueFormatter::sDataTypeEncodings.count(value) == 0)
        ThrowBadField(field, u"a data type");
    return static_cast<DataType>(value);
}

// Collation options are 0 to 2.
template<typename Option>
Option ReadOption(const DOMElement &element, const TString &field)
{
    TString text;
    // A missing option counts as 0, so an element that gives only a name is still readable.
    if (!element.TryGetAttribute(field, text))
        return static_cast<Option>(0);
    const int value = ReadInteger<int>(text, field);
    // Checked before the cast, so the enum never receives a number outside 0 to 2.
    if (value < 0 || value > 2)
        ThrowBadField(field, u"a collation option");
    return static_cast<Option>(value);
}

// Refuses only an absent attribute; the text itself is returned unchecked, for the caller to
// interpret.
TString RequiredRecordAttribute(const DOMElement &element, const TString &field)
{
    TString value;
    if (!element.TryGetAttribute(field, value))
        ThrowMalformed(TFormatString(u"the element '%1' has no '%2'").arg(element.GetName()).arg(field));
    return value;
}

// The default collation (not only one equal to it) need not be written.
bool IsDefaultCollation(const Collation &collation)
{
    // Equality alone does not settle it: a collation can compare equal and still have another
    // name, and leaving it out would lose that name, because ReadAttribute puts a default
    // collation in its place.
    return collation == Collation() && collation.GetName() == Collation::s_unknown;
}

// Writes the options even when they are 0, although ReadCollation would accept their absence.
void WriteCollation(XMLFormatter &formatter, const Collation &collation)
{
    formatter.OutputTag(kTagCollation,
        XMLFormatter::AttributeList{
            {kCollationName, collation.GetName()},
            {kCollationCase, TString::number(static_cast<int>(collation.GetCaseOpt()))},
            {kCollationAccent, TString::number(static_cast<int>(collation.GetAccentOpt()))},
            {kCollationSort, TString::number(static_cast<int>(collation.GetSortOpt()))},
            {kCollationPunct, TString::number(static_cast<int>(collation.GetPunctOpt()))},
            {kCollationCharset, TString::number(static_cast<long long>(collation.GetCharsetID()))},
        });
}

Collation ReadCollation(const DOMElement &element)
{
    const TString name = RequiredRecordAttribute(element, kCollationName);
    Collation collation(name, ReadOption<Collation::CaseOpt>(element, kCollationCase),
        ReadOption<Collation::AccentOpt>(element, kCollationAccent),
        ReadOption<Collation::SortOpt>(element, kCollationSort),
        ReadOption<Collation::PunctOpt>(element, kCollationPunct));
    TString charset;
    // Without a charset the collation keeps the one its constructor gave it.
    if (element.TryGetAttribute(kCollationCharset, charset))
        collation.SetCharsetID(ReadInteger<int32_t>(charset, kCollationCharset));
    return collation;
}

void WriteAttribute(XMLFormatter &formatter, const TString &name, const DataValue &value)
{
    // The type travels as a number beside the text, because ReadAttribute needs it to turn the
    // text back into a value.
    XMLFormatter::AttributeList fields{
        {kAttributeName, name},
        {kAttributeType, TString::number(static_cast<int>(value.GetDataType()))},
        {kAttributeValue, DataValueFormatter::Format(value)},
    };
    // -1 stands for no precision. ReadAttribute starts from -1 as well, so leaving the field out
    // brings the same value back; the scale works alike.
    if (value.GetPrecision() != -1)
        fields.emplace_back(kPrecision, TString::number(static_cast<int>(value.GetPrecision())));
    if (value.GetScale() != -1)
        fields.emplace_back(kScale, TString::number(static_cast<int>(value.GetScale())));
    // Only string values write a collation, and only when it is not the default one.
    const bool writeCollation = value.GetDataType() == DT_STRING && !IsDefaultCollation(value.GetCollation());
    if (!writeCollation) {
        formatter.OutputTag(kTagAttribute, fields);
        return;
    }
    // Keeps the attribute element open until the function returns, so that the collation is nested
    // in it.
    XMLFormatter::Indenter element(formatter, kTagAttribute, fields);
    WriteCollation(formatter, value.GetCollation());
}

std::pair<TString, DataValue> ReadAttribute(const DOMElement &element)
{
    const TString name = RequiredRecordAttribute(element, kAttributeName);
    const DataType type = ReadDataType(RequiredRecordAttribute(element, kAttributeType), kAttributeType);
    const TString text = RequiredRecordAttribute(element, kAttributeValue);
    // These defaults mirror the -1 tests in WriteAttribute. A stated number has to fit in int8_t,
    // so "200" is refused.
    int8_t precision = -1;
    int8_t scale = -1;
    TString number;
    if (element.TryGetAttribute(kPrecision, number))
        precision = ReadInteger<int8_t>(number, kPrecision);
    if (element.TryGetAttribute(kScale, number))
        scale = ReadInteger<int8_t>(number, kScale);
    const DOMElement *collationElement = element.GetChild(kTagCollation);
    // No collation element means the default collation, which is the case WriteAttribute leaves
    // out.
    const Collation collation = collationElement ? ReadCollation(*collationElement) : Collation();
    try {
        return {name, DataValueParser::ParseGeneric(type, collation, precision, scale, text, true)};
    } catch (const CorvaneException &) {
        // Replaces the parser's error with one that names the attribute but does not quote its
        // value, in line with the rule for field messages above.
        ThrowMalformed(TFormatString(u"the value of the attribute '%1' is not of its type").arg(name));
    }
}

using FieldText = std::optional<TString>;

// A field that has a default is written unless the form is compact and the field is at its default.
FieldText Written(const TString &text, bool isDefault, bool compact)
{
    // With a remote type of 0, the compact form has no remote-type at all, while the full form has
    // remote-type="0".
    return compact && isDefault ? FieldText() : FieldText(text);
}

FieldText WrittenFlag(bool value, bool compact)
{
    // Flags default to false, so the negated value doubles as the test for the default: true is
    // written in both forms, false only in the full one.
    return Written(XMLFormatter::FormatBooleanAttribute(value), !value, compact);
}

// An optional fact is written exactly when it is stated.
template<typename Value>
FieldText Stated(bool isStated, const Value &value)
{
    if (!isStated)
        return FieldText();
    // Bool has its own branch so that it is written in the form ReadBool parses, and not as a
    // number.
    if constexpr (std::is_same_v<Value, TString>)
        return value;
    else if constexpr (std::is_same_v<Value, bool>)
        return XMLFormatter::FormatBooleanAttribute(value);
    else
        return TString::number(value);
}

// Each field of the record in one row: how it is written and how it is read back. The rows'
// order is the order of the XML attributes.
struct RecordField
{
    const char16_t *name;
    // An empty result means the XML attribute is left out.
    FieldText (*write)(const MetadataRecord &record, bool compact);
    // Called only when the XML attribute is present, so an absent one leaves the record's default
    // in place. The name is passed for error messages; readers that take any text ignore it.
    void (*read)(MetadataRecord &record, const TString &text, const char16_t *name);
};

// Adding a plain field means adding one row here. The lambdas capture nothing, which lets them
// convert to the function pointers of RecordField.
const RecordField kRecordFields[] = {
    {kClass,
        [](const MetadataRecord &r, bool compact) {
            // The default tested in each row must match the member's initial value in
            // MetadataRecord. If the two drifted apart, a compact record would come back with a
            // different value, because Parse fills a missing field from a default record.
            return Written(
                TString::number(static_cast<int>(r.GetClass())), r.GetClass() == MetadataRecordClass::Column, compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetClass(static_cast<MetadataRecordClass>(ReadInteger<int32_t>(text, name)));
        }},
    {kRemoteName,
        [](const MetadataRecord &r, bool compact) {
            return Written(r.GetRemoteName(), r.GetRemoteName().empty(), compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *) { r.SetRemoteName(text); }},
    {kRemoteAlias,
        [](const MetadataRecord &r, bool compact) {
            return Written(r.GetRemoteAlias(), r.GetRemoteAlias().empty(), compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *) { r.SetRemoteAlias(text); }},
    {kLocalName,
        [](const MetadataRecord &r, bool compact) {
            return Written(
                XMLFormatter::FormatQualifiedNameAttribute(r.GetLocalName()), r.GetLocalName().IsEmpty(), compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *) {
            // Reads the form produced by FormatQualifiedNameAttribute. The record's constructor
            // uses ParseUnquoted instead, because it is given a plain name.
            r.SetLocalName(QualifiedName::ParseLocal(text));
        }},
    {kParentName,
        [](const MetadataRecord &r, bool compact) {
            return Written(
                XMLFormatter::FormatQualifiedNameAttribute(r.GetParentName()), r.GetParentName().IsEmpty(), compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *) {
            r.SetParentName(QualifiedName::ParseLocal(text));
        }},
    {kRemoteType,
        [](const MetadataRecord &r, bool compact) {
            return Written(TString::number(r.GetRemoteType()), r.GetRemoteType() == OLEDBType::DBTYPE_EMPTY, compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetRemoteType(ReadInteger<int32_t>(text, name));
        }},
    {kLocalType,
        [](const MetadataRecord &r, bool compact) {
            return Written(
                TString::number(static_cast<int>(r.GetLocalType())), r.GetLocalType() == DT_UNKNOWN, compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *name) { r.SetLocalType(ReadDataType(text, name)); }},
    {kCastToLocalType,
        [](const MetadataRecord &r, bool compact) { return WrittenFlag(r.GetCastToLocalType(), compact); },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetCastToLocalType(ReadBool(text, name));
        }},
    {kAggregation,
        [](const MetadataRecord &r, bool compact) {
            return Written(TString::number(r.GetAggType()), r.GetAggType() == 0, compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetAggType(ReadInteger<int32_t>(text, name));
        }},
    {kOrdinal, [](const MetadataRecord &r, bool) { return Stated(r.HasOrdinal(), r.GetOrdinal()); },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetOrdinal(ReadInteger<int32_t>(text, name));
        }},
    {kWidth,
        [](const MetadataRecord &r, bool) {
            // Optional facts ignore the compact flag: a stated width of 0 is written as "0" in
            // both forms, because dropping it would make the width absent.
            return Stated(r.HasWidth(), static_cast<unsigned long long>(r.GetWidth()));
        },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            // Takes the unsigned branch of ReadInteger and so covers the full 64-bit range.
            r.SetWidth(ReadInteger<uint64_t>(text, name));
        }},
    {kPrecision, [](const MetadataRecord &r, bool) { return Stated(r.HasPrecision(), r.GetPrecision()); },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetPrecision(ReadInteger<int32_t>(text, name));
        }},
    {kScale, [](const MetadataRecord &r, bool) { return Stated(r.HasScale(), r.GetScale()); },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetScale(ReadInteger<int32_t>(text, name));
        }},
    {kContainsNull, [](const MetadataRecord &r, bool) { return Stated(r.HasContainsNull(), r.GetContainsNull()); },
        [](MetadataRecord &r, const TString &text, const char16_t *name) { r.SetContainsNull(ReadBool(text, name)); }},
    {kPaddedSemantics,
        [](const MetadataRecord &r, bool compact) { return WrittenFlag(r.GetPaddedSemantics(), compact); },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetPaddedSemantics(ReadBool(text, name));
        }},
    {kServerCaption, [](const MetadataRecord &r, bool) { return Stated(r.HasServerCaption(), r.GetServerCaption()); },
        [](MetadataRecord &r, const TString &text, const char16_t *) { r.SetServerCaption(text); }},
    {kFamilyName, [](const MetadataRecord &r, bool) { return Stated(r.HasFamilyName(), r.GetFamilyName()); },
        [](MetadataRecord &r, const TString &text, const char16_t *) { r.SetFamilyName(text); }},
    {kHidden, [](const MetadataRecord &r, bool compact) { return WrittenFlag(r.IsHidden(), compact); },
        [](MetadataRecord &r, const TString &text, const char16_t *name) { r.SetHidden(ReadBool(text, name)); }},
    {kLayered, [](const MetadataRecord &r, bool compact) { return WrittenFlag(r.IsLayered(), compact); },
        [](MetadataRecord &r, const TString &text, const char16_t *name) { r.SetLayered(ReadBool(text, name)); }},
    {kAliasTypesDefined,
        [](const MetadataRecord &r, bool compact) {
            // The set of flags is written as one decimal number, so bits 1 and 4 together give
            // "5".
            return Written(TString::number(r.GetAliasTypesDefined()), r.GetAliasTypesDefined() == 0, compact);
        },
        [](MetadataRecord &r, const TString &text, const char16_t *name) {
            r.SetAliasTypesDefined(ReadInteger<uint32_t>(text, name));
        }},
};

} // namespace

// The modifier may be empty; Format tests it before each use.
MetadataRecordFormatter::MetadataRecordFormatter(
    XMLFormatter &formatter, const XMLOutputContext &context, bool compact, RecordModifier modifier)
    : m_formatter(formatter), m_context(context), m_compact(compact), m_modifier(std::move(modifier))
{ }

void MetadataRecordFormatter::Format(const MetadataRecord &original)
{
    // The copy is filled only when there is a modifier. It works on that copy, so the caller's
    // record stays as it was and the changes appear only in the XML.
    MetadataRecord modified;
    if (m_modifier) {
        modified = original;
        m_modifier(modified);
    }
    // Binds to one of two existing objects, so without a modifier the original is written without
    // being copied.
    const MetadataRecord &record = m_modifier ? modified : original;

    XMLFormatter::AttributeList fields;
    for (const RecordField &field : kRecordFields) {
        // Fields whose writer returned nothing are skipped; the others keep the order of the
        // table.
        if (FieldText text = field.write(record, m_compact))
            fields.emplace_back(field.name, *std::move(text));
    }

    // With nothing to nest, the record is a single tag. The test looks at the record after the
    // modifier has run, which may have added or removed attributes.
    if (!record.HasCollation() && record.GetAttributes().empty()) {
        m_formatter.OutputTag(tagMetadataRecord, fields);
        return;
    }
    XMLFormatter::Indenter element(m_formatter, tagMetadataRecord, fields);
    // A record's collation is written whenever it is stated, even if it is the default one, since
    // stated and absent differ for a record. WriteAttribute, by contrast, drops a default
    // collation.
    if (record.HasCollation())
        WriteCollation(m_formatter, record.GetCollation());
    // The map iterates in key order, so the order in which attributes were set does not affect the
    // output.
    for (const auto &[name, value] : record.GetAttributes())
        WriteAttribute(m_formatter, name, value);
}

MetadataRecord MetadataRecordFormatter::Parse(const DOMElement &element)
{
    if (element.GetName() != tagMetadataRecord)
        ThrowMalformed(TFormatString(u"the element '%1' is not a %2").arg(element.GetName()).arg(tagMetadataRecord));
    MetadataRecord record;
    TString text;
    // Looks up only the names in the table, so an unknown XML attribute is passed over without an
    // error.
    for (const RecordField &field : kRecordFields) {
        if (element.TryGetAttribute(field.name, text))
            field.read(record, text, field.name);
    }

    // Without this child the record's collation stays absent instead of becoming a stated default.
    if (const DOMElement *collation = element.GetChild(kTagCollation))
        record.SetCollation(ReadCollation(*collation));
    for (const DOMElement *child : element.GetChildren(kTagAttribute)) {
        auto [name, value] = ReadAttribute(*child);
        // A writer never repeats a name; a repeated one would silently lose a value.
        if (record.HasAttribute(name))
            ThrowMalformed(TFormatString(u"the attribute '%1' appears twice").arg(name));
        // Must follow the check above, because SetAttribute overwrites an existing value.
        record.SetAttribute(name, value);
    }
    return record;
}

// Returns the records in document order, or none at all: one malformed child throws and the
// records read before it are dropped.
std::vector<MetadataRecord> MetadataRecordFormatter::ParseAll(const DOMElement &container)
{
    std::vector<MetadataRecord> records;
    records.reserve(container.GetChildCount());
    // Children are not filtered by name, so an element of another kind in the container is refused
    // by Parse.
    for (const DOMElement *child : container.GetChildren())
        records.push_back(Parse(*child));
    return records;
}
