/*
 * Reads and writes the parts that the query XML shares: names, expressions, bindings, sort orders,
 * join types and inline rows. What a Write function puts out its Read partner must take back, so
 * tags, attributes and value formats have to change on both sides together. Expressions recurse
 * through WriteExpression and ReadExpression, and the wrapped forms put a tag around one
 * expression to say what it is for. Input that does not fit ends in Refuse, which throws, so code
 * after such a check may rely on it.
 */
#include "platform/corquery/QueryXMLSupport.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corquery/MetadataRecordFormatter.h"

#include <charconv>

namespace QueryXML {

namespace {

using DataSourceExceptionTypes::kQueryCompile;
// Written by WriteExpression and JoinTypeName and compared by ReadExpression and ReadJoinType.
// Documents carry these exact texts, so changing one makes documents written before unreadable.
constexpr const char16_t *kKindField = u"field";
constexpr const char16_t *kKindLiteral = u"literal";
constexpr const char16_t *kKindCall = u"call";
constexpr const char16_t *kJoinInner = u"inner";
constexpr const char16_t *kJoinLeft = u"left";

TString ElementText(const DOMElement &element)
{
    return TString(u"the element \"") + element.GetName() + u"\"";
}

} // namespace

void Refuse(const TString &what)
{
    throw DataSourceException(TString(u"Invalid Query: ") + what, kQueryCompile);
}

void RefuseFrom(const CorvaneException &error)
{
    DataSourceException refusal(TString(u"Invalid Query"), kQueryCompile);
    for (const TString &message : error.GetMessages())
        refusal.StackMessage(message);
    throw refusal;
}

// The element returned belongs to the caller's document, which must live as long as the reference
// is used. Text that parses but has no root element is refused in the same way as text that does
// not parse.
const DOMElement &ReadDocument(DOM &document, const TString &text)
{
    if (!document.SetFromXMLString(text) || !document.GetDocumentElement()) {
        DataSourceException refusal(TString(u"Invalid Query"), kQueryCompile);
        for (const TString &error : document.GetErrors())
            refusal.StackMessage(error);
        throw refusal;
    }
    return *document.GetDocumentElement();
}

// Tells a missing attribute from an empty one: the first is refused, the second is returned as
// empty text for the caller to judge.
TString RequiredAttribute(const DOMElement &element, const char16_t *name)
{
    TString value;
    if (!element.TryGetAttribute(TString(name), value))
        Refuse(ElementText(element) + u" lacks the attribute \"" + name + u"\".");
    return value;
}

// Zero children and two or more are refused alike, so front is valid and a repeated part is not
// silently ignored.
const DOMElement &RequiredChild(const DOMElement &element, const char16_t *name)
{
    const std::vector<DOMElement *> children = element.GetChildren(TString(name));
    if (children.size() != 1)
        Refuse(ElementText(element) + u" must hold one element \"" + name + u"\".");
    return *children.front();
}

uint64_t ReadCount(const DOMElement &element)
{
    const std::string text = RequiredAttribute(element, attrCount).toUtf8();
    uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The tests catch different faults: 10x stops at the x, so end falls short;
    // 18446744073709551616 is one too large for 64 bits and sets error, as does -1, since an
    // unsigned read takes no sign. Blanks are not skipped, so a leading space is refused too. Zero
    // passes.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        Refuse(ElementText(element) + u" has a count that is not a number.");
    return count;
}

QueryJoinType ReadJoinType(const DOMElement &element)
{
    const TString type = RequiredAttribute(element, attrJoin);
    if (type == kJoinInner)
        return QueryJoinType::Inner;
    if (type == kJoinLeft)
        return QueryJoinType::Left;
    Refuse(TString(u"unknown join \"") + type + u"\".");
}

TString JoinTypeName(QueryJoinType type)
{
    // Every type but Inner is written as left, so a further join type needs its name here and in
    // ReadJoinType.
    return TString(type == QueryJoinType::Inner ? kJoinInner : kJoinLeft);
}

QualifiedName ReadName(const DOMElement &element, const char16_t *attribute)
{
    const QualifiedName name = QualifiedName::ParseLocal(RequiredAttribute(element, attribute));
    if (name.IsEmpty())
        Refuse(ElementText(element) + u" has an empty name.");
    return name;
}

void WriteExpression(XMLFormatter &formatter, const QueryExpression &expression)
{
    switch (expression.GetKind()) {
    case QueryExpression::Kind::Identifier:
        formatter.OutputTag(TString(tagExpression),
            {{TString(attrKind), TString(kKindField)},
                {TString(attrName),
                    XMLFormatter::FormatQualifiedNameAttribute(
                        static_cast<const IdentifierQueryExpression &>(expression).GetName())}});
        return;
    case QueryExpression::Kind::Literal: {
        const DataValue &value = static_cast<const LiteralQueryExpression &>(expression).GetValue();
        // The data type goes out as its number next to the value's text, because the text alone
        // does not tell a number from a string of digits.
        formatter.OutputTag(TString(tagExpression),
            {{TString(attrKind), TString(kKindLiteral)},
                {TString(attrType), TString::number(static_cast<int>(value.GetDataType()))},
                {TString(attrValue), DataValueFormatter::Format(value)}});
        return;
    }
    case QueryExpression::Kind::FunctionCall: {
        const auto &call = static_cast<const FunctionCallQueryExpression &>(expression);
        XMLFormatter::Indenter element(formatter, TString(tagExpression),
            {{TString(attrKind), TString(kKindCall)}, {TString(attrName), call.GetName()}});
        for (const QueryExpressionRef &argument : call.GetArguments())
            WriteExpression(formatter, *argument);
        return;
    }
    }
}

QueryExpressionRef ReadExpression(const DOMElement &element)
{
    if (element.GetName() != tagExpression)
        Refuse(ElementText(element) + u" is not an expression.");
    const TString kind = RequiredAttribute(element, attrKind);
    if (kind == kKindField)
        return new IdentifierQueryExpression(FieldName(ReadName(element, attrName)));
    if (kind == kKindLiteral) {
        int type = -1;
        // Checked before the cast below, so that only a number listed among the known encodings
        // becomes a DataType.
        if (!element.GetInt(TString(attrType), type) || DataValueFormatter::sDataTypeEncodings.count(type) == 0)
            Refuse(ElementText(element) + u" has an unknown value type.");
        // WriteExpression puts out no collation, precision or scale for a literal, so the unknown
        // collation and -1, meaning not given, are used here.
        return new LiteralQueryExpression(DataValueParser::ParseGeneric(
            static_cast<DataType>(type), GetUnknownCollation(), -1, -1, RequiredAttribute(element, attrValue), true));
    }
    if (kind == kKindCall) {
        const TString name = RequiredAttribute(element, attrName);
        if (name.empty())
            Refuse(ElementText(element) + u" calls a function without a name.");
        std::vector<QueryExpressionRef> arguments;
        // All children count as arguments, whatever their tag; ReadExpression refuses one that is
        // not an expression. No children means a call without arguments.
        for (const DOMElement *argument : element.GetChildren())
            arguments.push_back(ReadExpression(*argument));
        return new FunctionCallQueryExpression(name, std::move(arguments));
    }
    Refuse(TString(u"unknown expression kind \"") + kind + u"\".");
}

QueryExpressionRef ReadWrappedExpression(const DOMElement &wrapper)
{
    return ReadExpression(RequiredChild(wrapper, tagExpression));
}

void WriteWrappedExpression(XMLFormatter &formatter, const char16_t *tag, const QueryExpression &expression)
{
    XMLFormatter::Indenter wrapper(formatter, TString(tag));
    WriteExpression(formatter, expression);
}

void WriteBindings(XMLFormatter &formatter, const char16_t *tag, const QueryBindings &bindings)
{
    for (const QueryBinding &binding : bindings) {
        XMLFormatter::Indenter element(
            formatter, TString(tag), {{TString(attrName), XMLFormatter::FormatQualifiedNameAttribute(binding.first)}});
        WriteExpression(formatter, *binding.second);
    }
}

QueryBindings ReadBindings(const DOMElement &parent, const char16_t *tag)
{
    QueryBindings bindings;
    for (const DOMElement *element : parent.GetChildren(TString(tag)))
        bindings.emplace_back(FieldName(ReadName(*element, attrName)), ReadWrappedExpression(*element));
    return bindings;
}

void WriteOrderBys(XMLFormatter &formatter, const QueryOrderBys &orderBys)
{
    for (const QueryOrderBy &orderBy : orderBys) {
        XMLFormatter::Indenter element(formatter, TString(tagOrderBy),
            {{TString(attrAscending), XMLFormatter::FormatBooleanAttribute(orderBy.ascending)}});
        WriteExpression(formatter, *orderBy.expression);
    }
}

QueryOrderBys ReadOrderBys(const DOMElement &parent)
{
    QueryOrderBys orderBys;
    for (const DOMElement *element : parent.GetChildren(TString(tagOrderBy))) {
        bool ascending = true;
        // The flag has no default: a missing one is refused by RequiredAttribute, and the true
        // above is just a starting value for the parse to overwrite.
        if (!XMLFormatter::ParseBooleanAttribute(RequiredAttribute(*element, attrAscending), ascending))
            Refuse(ElementText(*element) + u" has an ascending flag that is neither true nor false.");
        orderBys.push_back({ReadWrappedExpression(*element), ascending});
    }
    return orderBys;
}

std::vector<QueryExpressionRef> ReadConditions(const DOMElement &parent)
{
    std::vector<QueryExpressionRef> conditions;
    for (const DOMElement *element : parent.GetChildren(TString(tagCondition)))
        conditions.push_back(ReadWrappedExpression(*element));
    return conditions;
}

void WriteTuples(XMLFormatter &formatter, const QueryColumns &columns, const QueryRows &rows)
{
    XMLFormatter::Indenter tuples(formatter, TString(tagTuples));
    {
        // The extra block closes the records element before the first row; without it the rows
        // would be nested inside the records, where ReadTuples does not look.
        XMLFormatter::Indenter records(formatter, TString(MetadataRecordFormatter::tagMetadataRecords));
        MetadataRecordFormatter recordFormatter(formatter, XMLOutputContext(), false);
        recordFormatter.FormatAll(columns);
    }
    for (const TupleRef &row : rows) {
        XMLFormatter::Indenter tuple(formatter, TString(tagTuple));
        // The type is not written with the value: ReadTuples takes it from the column at the same
        // position, so the values of a row must be in column order and of the column's type.
        for (const DataValue &value : row->GetValues()) {
            XMLFormatter::AttributeList attributes{{TString(attrValue), DataValueFormatter::Format(value)}};
            // A decimal keeps its precision and scale (numeric(10,2) reads back as it was).
            if (value.GetPrecision() >= 0 || value.GetScale() >= 0) {
                // Both are written even if one is unset, since ReadTuples requires a scale once a
                // precision is there; an unset one goes out as -1, which passes the range check.
                attributes.emplace_back(
                    TString(attrPrecision), TString::number(static_cast<int>(value.GetPrecision())));
                attributes.emplace_back(TString(attrScale), TString::number(static_cast<int>(value.GetScale())));
            }
            formatter.OutputTag(TString(tagValue), attributes);
        }
    }
}

void ReadTuples(const DOMElement &parent, QueryColumns &columns, QueryRows &rows)
{
    const DOMElement &tuples = RequiredChild(parent, tagTuples);
    // Columns come first, because each row is checked against their number and each value is
    // parsed with its column's type and collation.
    columns = MetadataRecordFormatter::ParseAll(RequiredChild(tuples, MetadataRecordFormatter::tagMetadataRecords));
    rows.clear();
    for (const DOMElement *tuple : tuples.GetChildren(TString(tagTuple))) {
        const std::vector<DOMElement *> values = tuple->GetChildren(TString(tagValue));
        if (values.size() != columns.size())
            Refuse(TString(u"a row of the tuples has ") +
                TString::number(static_cast<unsigned long long>(values.size())) + u" values for " +
                TString::number(static_cast<unsigned long long>(columns.size())) + u" columns.");
        TupleBuilder builder(values.size());
        for (size_t columnIndex = 0; columnIndex < values.size(); ++columnIndex) {
            const MetadataRecord &column = columns[columnIndex];
            const DOMElement &value = *values[columnIndex];
            int precision = -1;
            int scale = -1;
            // The bounds fit an int8_t, so the casts below lose nothing; -1 stands for not given.
            // A value with precision 10 and scale 2 passes, a precision of 200 is refused. Without
            // a precision both stay -1 and a scale is not looked at.
            if (value.HasAttribute(TString(attrPrecision)) &&
                (!value.GetInt(TString(attrPrecision), precision) || !value.GetInt(TString(attrScale), scale) ||
                    precision < -1 || precision > 127 || scale < -1 || scale > 127))
                Refuse(TString(u"a value has a precision or scale out of range."));
            builder.Emplace(DataValueParser::ParseGeneric(column.GetLocalType(), column.GetCollation(),
                static_cast<int8_t>(precision), static_cast<int8_t>(scale), RequiredAttribute(value, attrValue), true));
        }
        rows.push_back(builder.Finish());
    }
}

} // namespace QueryXML
