/*
 * Writes the detected properties of a generic ODBC dialect as one XML element and reads them back.
 * Single values become attributes, functions become child elements, and the containers become
 * "set" children whose values are joined by spaces. Writer and parser share the attribute names
 * and the SetFields table, which pairs the two directions for each container, so a change there
 * affects both sides. The parser does its work in the constructor, checks the range of each
 * number, and throws on the first value it cannot read.
 */
#include "platform/cordata/DialectPropertiesFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/StringHelpers.h"

#include <charconv>
#include <limits>

namespace {

using GenericODBC::DialectProperties;

// These names are the stored format: renaming one makes the parser miss the value in definitions
// written earlier, which then are refused or get a fallback.
constexpr const char16_t *attrIdentifierQuote = u"identifier-quote";
constexpr const char16_t *attrDbmsName = u"dbms-name";
constexpr const char16_t *attrDbmsVersion = u"dbms-version";
constexpr const char16_t *attrDriverName = u"driver-name";
constexpr const char16_t *attrDriverVersion = u"driver-version";
constexpr const char16_t *attrMaxIdentifierLength = u"max-identifier-length";
constexpr const char16_t *attrSupportsSchemas = u"supports-schemas";
constexpr const char16_t *attrSupportsCatalogs = u"supports-catalogs";
constexpr const char16_t *attrLeadCode = u"lead-code";
constexpr const char16_t *attrLeadFlag = u"lead-flag";
constexpr const char16_t *attrSpareText = u"spare-text";
constexpr const char16_t *attrIdentifierChars = u"identifier-chars";
// The position in this array ties a name to its flag; the flag arrays in the writer and the parser
// must keep the same order.
constexpr const char16_t *attrFlags[] = {u"flag1", u"flag2", u"flag3", u"flag4"};
constexpr const char16_t *attrTopStyle = u"top-style";
constexpr const char16_t *attrNullCollation = u"null-collation";
constexpr const char16_t *attrTakesNullsOrdering = u"takes-nulls-ordering";
constexpr const char16_t *attrBackslashEscapes = u"backslash-escapes";
constexpr const char16_t *tagFunction = u"function";
constexpr const char16_t *tagSet = u"set";
constexpr const char16_t *attrName = u"name";
constexpr const char16_t *attrValues = u"values";

[[noreturn]] void RefuseDialectProperties(const TString &what)
{
    throw DataSourceException(TString(u"The ODBC dialect properties cannot be read: ") + what, 4);
}

// The fallback covers only an absent attribute. One that is present but unreadable is refused, so
// a damaged value never passes as the default.
bool ReadBool(const DOMElement &element, const char16_t *name, bool fallback)
{
    if (!element.HasAttribute(TString(name)))
        return fallback;
    bool value = false;
    if (!XMLFormatter::ParseBooleanAttribute(element.GetAttribute(TString(name)), value))
        RefuseDialectProperties(TString(u"\"") + name + u"\" is neither true nor false.");
    return value;
}

// A whole decimal number within [low, high]; anything else is refused, naming where it stood.
int64_t ReadNumber(const TString &text, int64_t low, int64_t high, const TString &where)
{
    const std::string digits = text.toUtf8();
    int64_t value = 0;
    const char *end = digits.data() + digits.size();
    // std::from_chars skips no spaces, accepts no plus sign and reports overflow through ec
    // without throwing. It stops at the first character that does not fit, so the test on ptr is
    // what refuses "12a", which would otherwise be read as 12.
    const std::from_chars_result read = std::from_chars(digits.data(), end, value);
    if (digits.empty() || read.ec != std::errc() || read.ptr != end || value < low || value > high) {
        RefuseDialectProperties(where + u": \"" + text + u"\" is not a number from " +
            TString::number(static_cast<long long>(low)) + u" to " + TString::number(static_cast<long long>(high)) +
            u".");
    }
    return value;
}

// The limits of Number are the accepted range, so the cast cannot change the value: for uint16_t,
// 65535 is read and 65536 is refused. The range must fit into int64_t, which rules out uint64_t.
template<typename Number>
Number ReadAttribute(const DOMElement &element, const char16_t *name, Number fallback)
{
    if (!element.HasAttribute(TString(name)))
        return fallback;
    return static_cast<Number>(ReadNumber(element.GetAttribute(TString(name)), std::numeric_limits<Number>::min(),
        std::numeric_limits<Number>::max(), TString(u"\"") + name + u"\""));
}

// Widening to one signed type lets the same code write the small and the unsigned types as
// numbers; a value above the range of long long would not survive it.
template<typename Number>
TString NumberText(Number value)
{
    return TString::number(static_cast<long long>(value));
}

// One container of the record: how its values are written and read back.
struct SetField
{
    // This is both the "name" attribute of the written set and the key the parser looks it up by,
    // so it must be unique in SetFields.
    const char16_t *name;
    std::function<std::vector<TString>(const DialectProperties &)> write;
    // Reads one value of the list into the record.
    std::function<void(DialectProperties &, const TString &value, const TString &where)> read;
};

// Builds the two directions for a set of plain numbers. The pointer to member is captured by
// value, so the functions belong to no particular record and can be kept in a static table.
// std::set gives its values in ascending order, so equal sets are written as equal text, and a
// value repeated in the input is stored once.
template<typename Number>
SetField NumberSet(const char16_t *name, std::set<Number> DialectProperties::*member)
{
    return SetField{name,
        [member](const DialectProperties &properties) {
            std::vector<TString> values;
            for (const Number value : properties.*member)
                values.push_back(NumberText(value));
            return values;
        },
        [member](DialectProperties &properties, const TString &value, const TString &where) {
            (properties.*member)
                .insert(static_cast<Number>(
                    ReadNumber(value, std::numeric_limits<Number>::min(), std::numeric_limits<Number>::max(), where)));
        }};
}

// Does the work of NumberSet for one of the datePartSetsA, which needs a function of its own
// because a pointer to member cannot name an element of an array. The index is not checked, so it
// has to be valid where the table is filled.
SetField DatePartSetA(const char16_t *name, size_t index)
{
    return SetField{name,
        [index](const DialectProperties &properties) {
            std::vector<TString> values;
            for (const uint8_t value : properties.datePartSetsA[index])
                values.push_back(NumberText(value));
            return values;
        },
        [index](DialectProperties &properties, const TString &value, const TString &where) {
            properties.datePartSetsA[index].insert(static_cast<uint8_t>(ReadNumber(value, 0, 255, where)));
        }};
}

// "first:second" of two numbers within their ranges.
std::pair<int64_t, int64_t> ReadPair(const TString &text, int64_t low, int64_t high, const TString &where)
{
    // Exactly one colon is accepted: "7" gives one part and "1:2:3" gives three, and both are
    // refused.
    const std::vector<TString> parts = SplitString(text, TString(u":"));
    if (parts.size() != 2)
        RefuseDialectProperties(where + u": \"" + text + u"\" is not a pair \"first:second\".");
    // An error in either number then names the whole pair as well as the set it stands in.
    const TString pairWhere = where + u", the pair \"" + text + u"\"";
    return {ReadNumber(parts[0], low, high, pairWhere), ReadNumber(parts[1], low, high, pairWhere)};
}

// Handles sets whose elements pack two bytes into a uint16_t, the first number in the low byte and
// the second in the high byte. The pair "3:5" is stored as 3 + 5 * 256 = 1283 and written back as
// 1283 & 0xFF = 3 and 1283 >> 8 = 5. The set is sorted by the packed number, so "9:1" (265) is
// written before "1:2" (513).
SetField TypePairSet(const char16_t *name, std::set<uint16_t> DialectProperties::*member)
{
    return SetField{name,
        [member](const DialectProperties &properties) {
            std::vector<TString> values;
            for (const uint16_t value : properties.*member)
                values.push_back(NumberText(value & 0xFF) + u":" + NumberText(value >> 8));
            return values;
        },
        [member](DialectProperties &properties, const TString &value, const TString &where) {
            // The limit of 255 keeps each number inside its own byte; a larger first number would
            // run into the second.
            const std::pair<int64_t, int64_t> pair = ReadPair(value, 0, 255, where);
            (properties.*member).insert(static_cast<uint16_t>(pair.first | (pair.second << 8)));
        }};
}

// One table serves writing and reading, so a container added here is handled in both directions,
// and one left out is lost when the record is written. It is built on the first call and lives
// until the program ends, so pointers to its entries stay valid. Its order is the order of the
// sets in the output.
const std::vector<SetField> &SetFields()
{
    // Being constexpr and passed by value, these can be used in the lambdas below without a
    // capture; as ordinary variables they would have to be captured.
    constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
    constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
    static const std::vector<SetField> fields = {
        NumberSet(u"supported-aggregations", &DialectProperties::supportedAggregations),
        NumberSet(u"capabilities", &DialectProperties::capabilities),
        NumberSet(u"secondary-capabilities", &DialectProperties::secondaryCapabilities),
        NumberSet(u"code-set", &DialectProperties::codeSet),
        NumberSet(u"date-part-set", &DialectProperties::datePartSet),
        DatePartSetA(u"date-part-set-a1", 0),
        DatePartSetA(u"date-part-set-a2", 1),
        DatePartSetA(u"date-part-set-a3", 2),
        DatePartSetA(u"date-part-set-a4", 3),
        NumberSet(u"extra-set-a", &DialectProperties::extraSetA),
        NumberSet(u"date-part-set-b", &DialectProperties::datePartSetB),
        NumberSet(u"extra-set-b", &DialectProperties::extraSetB),
        NumberSet(u"date-part-set-c", &DialectProperties::datePartSetC),
        TypePairSet(u"type-conversions", &DialectProperties::typeConversions),
        TypePairSet(u"secondary-type-conversions", &DialectProperties::secondaryTypeConversions),
        SetField{u"odbc-conversions",
            [](const DialectProperties &properties) {
                std::vector<TString> values;
                // These pairs hold two full 32-bit numbers, so they are kept as pairs and not
                // packed like the type conversions.
                for (const std::pair<int32_t, int32_t> &pair : properties.odbcConversions)
                    values.push_back(NumberText(pair.first) + u":" + NumberText(pair.second));
                return values;
            },
            [](DialectProperties &properties, const TString &value, const TString &where) {
                const std::pair<int64_t, int64_t> pair = ReadPair(value, kInt32Min, kInt32Max, where);
                properties.odbcConversions.insert(
                    {static_cast<int32_t>(pair.first), static_cast<int32_t>(pair.second)});
            }},
        SetField{u"odbc-type-of",
            [](const DialectProperties &properties) {
                std::vector<TString> values;
                for (const std::pair<const uint8_t, int32_t> &entry : properties.odbcTypeOf)
                    values.push_back(NumberText(entry.first) + u":" + NumberText(entry.second));
                return values;
            },
            [](DialectProperties &properties, const TString &value, const TString &where) {
                // ReadPair is not used here because the two numbers have different ranges: the
                // type must fit into a byte, the ODBC type into a signed 32-bit number.
                const std::vector<TString> parts = SplitString(value, TString(u":"));
                if (parts.size() != 2)
                    RefuseDialectProperties(where + u": \"" + value + u"\" is not a pair \"first:second\".");
                const auto type = static_cast<uint8_t>(ReadNumber(parts[0], 0, 255, where));
                // A type can have one entry only, and emplace leaves an existing one as it is.
                // Without this test "4:12 4:-9" would quietly keep 12; with it, any repeated type
                // is refused, even when the second number is the same.
                if (!properties.odbcTypeOf
                         .emplace(type, static_cast<int32_t>(ReadNumber(parts[1], kInt32Min, kInt32Max, where)))
                         .second)
                    RefuseDialectProperties(where + u": the type " + parts[0] + u" has two ODBC types.");
            }},
        NumberSet(u"small-set-a", &DialectProperties::smallSetA),
        NumberSet(u"small-set-b", &DialectProperties::smallSetB),
    };
    return fields;
}

} // namespace

// Single values are written even when they equal the parser's fallbacks, so a definition does not
// depend on what those fallbacks are.
void DialectPropertiesFormatter::OutputProperties(XMLFormatter &formatter, const DialectProperties &properties)
{
    XMLFormatter::AttributeList attributes{{TString(attrIdentifierQuote), properties.identifierQuote},
        {TString(attrDbmsName), properties.dbmsName}, {TString(attrDbmsVersion), properties.dbmsVersion},
        {TString(attrDriverName), properties.driverName}, {TString(attrDriverVersion), properties.driverVersion},
        {TString(attrMaxIdentifierLength), NumberText(properties.maxIdentifierLength)},
        {TString(attrSupportsSchemas), XMLFormatter::FormatBooleanAttribute(properties.supportsSchemas)},
        {TString(attrSupportsCatalogs), XMLFormatter::FormatBooleanAttribute(properties.supportsCatalogs)},
        {TString(attrLeadCode), NumberText(properties.leadCode)},
        {TString(attrLeadFlag), XMLFormatter::FormatBooleanAttribute(properties.leadFlag)},
        {TString(attrSpareText), properties.spareText}, {TString(attrIdentifierChars), properties.identifierChars}};
    const bool flags[] = {properties.flag1, properties.flag2, properties.flag3, properties.flag4};
    for (size_t index = 0; index < 4; ++index)
        attributes.push_back({TString(attrFlags[index]), XMLFormatter::FormatBooleanAttribute(flags[index])});
    attributes.push_back({TString(attrTopStyle), NumberText(properties.topStyle)});
    attributes.push_back({TString(attrNullCollation), NumberText(properties.nullCollation)});
    attributes.push_back(
        {TString(attrTakesNullsOrdering), XMLFormatter::FormatBooleanAttribute(properties.takesNullsOrdering)});
    attributes.push_back(
        {TString(attrBackslashEscapes), XMLFormatter::FormatBooleanAttribute(properties.backslashEscapes)});

    // The attributes must be complete by now, since they are handed over as the element is opened;
    // the functions and sets that follow become its children.
    XMLFormatter::Indenter element(formatter, TString(tagDialect), attributes);
    for (const TString &function : properties.functions)
        formatter.OutputTag(TString(tagFunction), {{TString(attrName), function}});
    for (const SetField &field : SetFields()) {
        const std::vector<TString> values = field.write(properties);
        // An empty container is left out, and the parser then leaves that field as it is in a new
        // record. Joining with spaces is unambiguous because the values are numbers or pairs with
        // a colon, which contain none.
        if (!values.empty())
            formatter.OutputTag(TString(tagSet),
                {{TString(attrName), TString(field.name)}, {TString(attrValues), JoinString(values, TString(u" "))}});
    }
}

// Fills m_properties in one pass. Since a refusal throws out of the constructor, no parser object
// with a half-filled record can be used.
DialectPropertiesParser::DialectPropertiesParser(const DOMElement &element)
{
    if (element.GetName() != DialectPropertiesFormatter::tagDialect)
        RefuseDialectProperties(TString(u"the element \"") + element.GetName() + u"\" holds no dialect properties.");
    // Definitions written before the record grew have these and no others.
    for (const char16_t *name : {attrIdentifierQuote, attrDbmsName, attrDbmsVersion, attrDriverName, attrDriverVersion,
             attrMaxIdentifierLength, attrSupportsSchemas, attrSupportsCatalogs}) {
        // Only presence is tested. An empty text is accepted as a value, but an empty maximum
        // length is still refused when it is read as a number.
        if (!element.HasAttribute(TString(name)))
            RefuseDialectProperties(TString(u"the attribute \"") + name + u"\" is missing.");
    }
    m_properties.identifierQuote = element.GetAttribute(TString(attrIdentifierQuote));
    m_properties.dbmsName = element.GetAttribute(TString(attrDbmsName));
    m_properties.dbmsVersion = element.GetAttribute(TString(attrDbmsVersion));
    m_properties.driverName = element.GetAttribute(TString(attrDriverName));
    m_properties.driverVersion = element.GetAttribute(TString(attrDriverVersion));
    // The fallbacks given for this attribute and the next two are not reached, because their
    // presence has been checked above.
    m_properties.maxIdentifierLength = ReadAttribute<uint16_t>(element, attrMaxIdentifierLength, 0);
    m_properties.supportsSchemas = ReadBool(element, attrSupportsSchemas, true);
    m_properties.supportsCatalogs = ReadBool(element, attrSupportsCatalogs, false);
    // From here on the attributes may be absent, as in older definitions, and the fallbacks take
    // effect.
    m_properties.leadCode = ReadAttribute<uint32_t>(element, attrLeadCode, 0);
    m_properties.leadFlag = ReadBool(element, attrLeadFlag, false);
    // This text and the next are read without a test, so an older definition gets whatever
    // GetAttribute returns for an absent attribute.
    m_properties.spareText = element.GetAttribute(TString(attrSpareText));
    m_properties.identifierChars = element.GetAttribute(TString(attrIdentifierChars));
    bool *flags[] = {&m_properties.flag1, &m_properties.flag2, &m_properties.flag3, &m_properties.flag4};
    // The loop writes through the pointers, so the order of the array decides which flag each name
    // sets.
    for (size_t index = 0; index < 4; ++index)
        *flags[index] = ReadBool(element, attrFlags[index], false);
    m_properties.topStyle = ReadAttribute<int32_t>(element, attrTopStyle, 0);
    // The fallback is -1, so a definition without this attribute stays distinct from one that says
    // 0.
    m_properties.nullCollation = ReadAttribute<int32_t>(element, attrNullCollation, -1);
    m_properties.takesNullsOrdering = ReadBool(element, attrTakesNullsOrdering, false);
    m_properties.backslashEscapes = ReadBool(element, attrBackslashEscapes, false);

    for (const DOMElement *function : element.GetChildren(TString(tagFunction))) {
        TString name;
        // An empty name is refused like a missing one, so no nameless function enters the record.
        if (!function->TryGetAttribute(TString(attrName), name) || name.empty())
            RefuseDialectProperties(TString(u"a function has no name."));
        m_properties.functions.insert(name);
    }
    // Values are added to what a field already holds, so without this check two sets of the same
    // name would be merged without notice.
    std::set<TString> seen;
    for (const DOMElement *set : element.GetChildren(TString(tagSet))) {
        const TString name = set->GetAttribute(TString(attrName));
        const SetField *field = nullptr;
        for (const SetField &candidate : SetFields()) {
            if (name == candidate.name)
                field = &candidate;
        }
        // An unknown set stops the reading, whereas unknown attributes and other child elements
        // are simply not looked at. A definition with a newly added set therefore cannot be read
        // by a program whose table lacks it.
        if (!field)
            RefuseDialectProperties(TString(u"the set \"") + name + u"\" is not a field of the record.");
        if (!seen.insert(name).second)
            RefuseDialectProperties(TString(u"the set \"") + name + u"\" is given twice.");
        // Each value goes through the field's own reader, which checks its range or pair form; the
        // last argument lets the error message name the set.
        for (const TString &value : set->GetAttribute(TString(attrValues)).split(u' ', false))
            field->read(m_properties, value, TString(u"the set \"") + name + u"\"");
    }
}
