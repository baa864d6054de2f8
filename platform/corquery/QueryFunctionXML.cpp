/*
 * Turns a tree of query functions into nested XML elements and builds the tree again from them.
 * Writer walks the tree as a visitor: it opens an element for a function, writes the function's
 * own parts, then recurses into the inputs before the element closes. Reading goes through
 * ParseFunction, which checks the element, lets ParseKind build the function from its inputs up,
 * and then adds the user attributes. The two sides must stay in step: a tag or attribute changed
 * in a visit method needs the same change in ParseKind.
 */
#include "platform/corquery/QueryFunctionXML.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/QueryXMLSupport.h"

using namespace QueryXML;

namespace {

// Shared by Writer and ParseKind, so a kind is refused alike both ways. It must not return:
// ParseKind ends with this call and has no value to give after it.
[[noreturn]] void RefuseKind(QueryFunction::Kind kind)
{
    throw DataSourceException(TString(u"Invalid Query: the query function ") + QueryFunction::GetKindName(kind) +
            u" cannot be compiled here.",
        14);
}

class Writer : public QueryFunctionVisitor
{
public:
    Writer(XMLFormatter &formatter, bool omitUserAttributes, bool withTop0Queries)
        : m_formatter(formatter), m_omitUserAttributes(omitUserAttributes), m_withTop0Queries(withTop0Queries)
    { }

    // Accept calls back the visit method for the function's kind, which calls Write again for its
    // inputs, so the recursion is as deep as the query is nested.
    void Write(const QueryFunction &function) { function.Accept(*this); }

    void VisitTable(const TableQueryFunction &function) override
    {
        Element element(
            *this, function, {{attrName, XMLFormatter::FormatQualifiedNameAttribute(function.GetTableName())}});
    }
    void VisitTuples(const TuplesQueryFunction &function) override
    {
        Element element(*this, function);
        WriteTuples(m_formatter, function.GetColumns(), function.GetTuples());
        // The top-0 query goes inside an element of its own, not directly under the function, and
        // ParseKind looks for it there.
        if (function.HasTop0Query() && m_withTop0Queries) {
            XMLFormatter::Indenter top0(m_formatter, TString(tagTop0));
            Write(*function.GetTop0Query());
        }
    }
    void VisitRelation(const RelationQueryFunction &function) override
    {
        Element element(
            *this, function, {{attrName, XMLFormatter::FormatQualifiedNameAttribute(function.GetRelationName())}});
    }
    void VisitSelect(const SelectQueryFunction &function) override
    {
        // Must be a named local: its destructor closes the element at the end of the method, after
        // the predicate and the input have been written inside it.
        Element element(*this, function);
        WriteWrappedExpression(m_formatter, tagPredicate, *function.GetPredicate());
        Write(*function.GetInput());
    }
    void VisitProject(const ProjectQueryFunction &function) override
    {
        Element element(*this, function);
        WriteBindings(m_formatter, tagBinding, function.GetBindings());
        Write(*function.GetInput());
    }
    void VisitAggregate(const AggregateQueryFunction &function) override
    {
        Element element(*this, function);
        WriteBindings(m_formatter, tagGroupBy, function.GetGroupBys());
        WriteBindings(m_formatter, tagMeasure, function.GetMeasures());
        Write(*function.GetInput());
    }
    void VisitOrder(const OrderQueryFunction &function) override
    {
        Element element(*this, function);
        WriteOrderBys(m_formatter, function.GetOrderBys());
        Write(*function.GetInput());
    }
    void VisitTopN(const TopNQueryFunction &function) override
    {
        Element element(*this, function, {{attrCount, XMLFormatter::FormatUInt64Attribute(function.GetCount())}});
        WriteOrderBys(m_formatter, function.GetOrderBys());
        Write(*function.GetInput());
    }
    void VisitRestrict(const RestrictQueryFunction &function) override
    {
        Element element(*this, function,
            {{QueryFunctionParser::attrRestrictType,
                XMLFormatter::FormatIntegerAttribute(function.GetRestrictionType())}});
        for (const FieldName &field : function.GetFieldNames())
            m_formatter.OutputTag(
                TString(tagField), {{TString(attrName), XMLFormatter::FormatQualifiedNameAttribute(field)}});
        Write(*function.GetInput());
    }
    void VisitJoin(const JoinQueryFunction &function) override
    {
        Element element(*this, function, {{attrJoin, JoinTypeName(function.GetJoinType())}});
        for (const QueryExpressionRef &condition : function.GetConditions())
            WriteWrappedExpression(m_formatter, tagCondition, *condition);
        // Left before right: ParseKind tells the two inputs apart by position alone.
        Write(*function.GetLeftQuery());
        Write(*function.GetRightQuery());
    }
    void VisitUnion(const UnionQueryFunction &function) override
    {
        Element element(*this, function);
        for (const QueryFunctionRef &input : function.GetInputs())
            Write(*input);
    }
    // The refusal can come deep inside a query, with outer elements already written. Unwinding
    // closes those, but the formatter keeps what it got, so a failed Format may leave part of a
    // document behind.
    void VisitPivot(const PivotQueryFunction &function) override { RefuseKind(function.GetKind()); }
    void VisitOver(const OverQueryFunction &function) override { RefuseKind(function.GetKind()); }
    void VisitRemote(const RemoteQueryFunction &function) override { RefuseKind(function.GetKind()); }
    void VisitWith(const WithQueryFunction &function) override { RefuseKind(function.GetKind()); }
    void VisitRunQuery(const RunQueryQueryFunction &function) override { RefuseKind(function.GetKind()); }

private:
    // The function's element with its kind, attributes and user attributes; open while it lives.
    class Element
    {
    public:
        Element(Writer &writer, const QueryFunction &function,
            std::initializer_list<std::pair<const char16_t *, TString>> attributes = {})
            : m_formatter(writer.m_formatter)
        {
            XMLFormatter::AttributeList list{{TString(attrType), QueryFunction::GetKindName(function.GetKind())}};
            for (const auto &attribute : attributes)
                list.emplace_back(TString(attribute.first), attribute.second);
            m_formatter.OpenElement(TString(XMLTokens::tagQueryFunction), list);
            // Returning here still leaves a fully constructed object, so the destructor closes the
            // element as usual.
            if (writer.m_omitUserAttributes)
                return;
            for (const auto &userAttribute : function.GetUserAttributes())
                m_formatter.OutputTag(TString(QueryFunctionParser::tagUserAttribute),
                    {{TString(attrName), userAttribute.first}, {TString(attrValue), userAttribute.second}});
        }
        ~Element() { m_formatter.CloseElement(); }
        Element(const Element &) = delete;
        Element &operator=(const Element &) = delete;

    private:
        XMLFormatter &m_formatter;
    };

    XMLFormatter &m_formatter;
    bool m_omitUserAttributes;
    bool m_withTop0Queries;
};

// An element without inputs gives an empty list. The callers decide what is allowed: one input for
// OnlyInput, two for a join, at least one for a union.
std::vector<const DOMElement *> Inputs(const DOMElement &element)
{
    std::vector<const DOMElement *> inputs;
    for (const DOMElement *child : element.GetChildren(TString(XMLTokens::tagQueryFunction)))
        inputs.push_back(child);
    return inputs;
}

// Declared ahead because reading is mutually recursive: ParseFunction calls ParseKind, which comes
// back here for the inputs.
QueryFunctionRef ParseFunction(const DOMElement &element);

// Refuses both a missing and a surplus input, so a select holding two query functions is an error
// and is not read as its first one.
QueryFunctionRef OnlyInput(const DOMElement &element)
{
    const std::vector<const DOMElement *> inputs = Inputs(element);
    if (inputs.size() != 1)
        Refuse(
            TString(u"the query function \"") + element.GetAttribute(TString(attrType)) + u"\" must have one input.");
    return ParseFunction(*inputs.front());
}

QueryFunctionRef ParseKind(const DOMElement &element, QueryFunction::Kind kind)
{
    using Kind = QueryFunction::Kind;
    switch (kind) {
    case Kind::Table:
        return new TableQueryFunction(ReadName(element, attrName));
    case Kind::Tuples: {
        QueryColumns columns;
        QueryRows rows;
        ReadTuples(element, columns, rows);
        // Stays null when the element has no top-0 part. When there is one, RequiredChild refuses
        // a second and OnlyInput wants exactly one query in it.
        QueryFunctionRef top0;
        if (element.GetChild(TString(tagTop0)))
            top0 = OnlyInput(RequiredChild(element, tagTop0));
        return new TuplesQueryFunction(std::move(columns), std::move(rows), std::move(top0));
    }
    case Kind::Relation:
        return new RelationQueryFunction(ReadName(element, attrName));
    case Kind::Select:
        // Both parts are read as constructor arguments, whose order of evaluation C++ leaves open;
        // if both are malformed, either refusal may be the one thrown.
        return new SelectQueryFunction(OnlyInput(element), ReadWrappedExpression(RequiredChild(element, tagPredicate)));
    case Kind::Project:
        return new ProjectQueryFunction(OnlyInput(element), ReadBindings(element, tagBinding));
    case Kind::Aggregate:
        return new AggregateQueryFunction(
            OnlyInput(element), ReadBindings(element, tagGroupBy), ReadBindings(element, tagMeasure));
    case Kind::Order:
        return new OrderQueryFunction(OnlyInput(element), ReadOrderBys(element));
    case Kind::TopN:
        return new TopNQueryFunction(OnlyInput(element), ReadCount(element), ReadOrderBys(element));
    case Kind::Restrict: {
        int restrictionType = 0;
        if (!element.GetInt(TString(QueryFunctionParser::attrRestrictType), restrictionType))
            Refuse(TString(u"a restriction lacks its type."));
        std::vector<FieldName> fields;
        for (const DOMElement *field : element.GetChildren(TString(tagField)))
            fields.emplace_back(ReadName(*field, attrName));
        return new RestrictQueryFunction(OnlyInput(element), std::move(fields), restrictionType);
    }
    case Kind::Join: {
        const std::vector<const DOMElement *> inputs = Inputs(element);
        if (inputs.size() != 2)
            Refuse(TString(u"a join must have two inputs."));
        // Separate statements fix the order, so a fault in the left input is reported before one
        // in the right.
        QueryFunctionRef left = ParseFunction(*inputs[0]);
        QueryFunctionRef right = ParseFunction(*inputs[1]);
        return new JoinQueryFunction(std::move(left), std::move(right), ReadJoinType(element), ReadConditions(element));
    }
    case Kind::Union: {
        std::vector<QueryFunctionRef> inputs;
        for (const DOMElement *input : Inputs(element))
            inputs.push_back(ParseFunction(*input));
        // One input is enough; only an empty union is refused.
        if (inputs.empty())
            Refuse(TString(u"a union must have inputs."));
        return new UnionQueryFunction(std::move(inputs));
    }
    // Listed by name with no default, so that a compiler can warn when a kind is added to the enum
    // without a case here.
    case Kind::Pivot:
    case Kind::Over:
    case Kind::Remote:
    case Kind::With:
    case Kind::RunQuery:
        break;
    }
    RefuseKind(kind);
}

QueryFunctionRef ParseFunction(const DOMElement &element)
{
    if (element.GetName() != XMLTokens::tagQueryFunction)
        Refuse(TString(u"the element \"") + element.GetName() + u"\" is not a query function.");
    QueryFunctionRef function = ParseKind(
        element, ReadKind(element, QueryFunction::Kind::RunQuery, &QueryFunction::GetKindName, u"query function"));
    // Name and value must both be present. This runs for each function of the tree, so nested
    // functions get their own attributes back.
    for (const DOMElement *attribute : element.GetChildren(TString(QueryFunctionParser::tagUserAttribute)))
        function->SetUserAttribute(RequiredAttribute(*attribute, attrName), RequiredAttribute(*attribute, attrValue));
    return function;
}

} // namespace

void QueryFunctionFormatter::Format(const QueryFunction &function)
{
    Writer(m_formatter, m_omitUserAttributes, m_withTop0Queries).Write(function);
}

QueryFunctionRef QueryFunctionParser::Parse(const DOMElement &element)
{
    // A DataSourceException already says what is wrong and goes on unchanged, type and text
    // included. Other Corvane exceptions are turned into refusals, so that callers see one kind of
    // error for a bad document.
    try {
        return ParseFunction(element);
    } catch (const DataSourceException &) {
        throw;
    } catch (const CorvaneException &error) {
        RefuseFrom(error);
    }
}

QueryFunctionRef QueryFunctionParser::ParseText(const TString &text)
{
    // Must outlive the Parse call: ReadDocument returns a reference to an element that the
    // document owns.
    DOM document;
    return Parse(ReadDocument(document, text));
}
