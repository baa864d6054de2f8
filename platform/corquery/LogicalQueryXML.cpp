/*
 * Turns logical query trees into XML and reads them back. On the way out, the formatter opens the
 * query element, writes its user attributes and fields, then hands the root operator to a visitor
 * that calls itself for each input, so the nesting of the elements mirrors the tree. On the way
 * in, the parser checks the root element and builds operators from the innermost inputs outwards.
 * The two directions must agree on tag names and on the order of inputs, because a join tells its
 * sides apart by position alone.
 */
#include "platform/corquery/LogicalQueryXML.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryXMLSupport.h"

namespace LogicalQuery {

namespace {

using namespace QueryXML;

// Used by the visitor and by ParseOp, so an operator is refused with the same text in both
// directions. ParseOp relies on the [[noreturn]], since it ends with this call and has no return
// statement after it.
[[noreturn]] void RefuseKind(LogicalOp::Kind kind)
{
    throw DataSourceException(
        TString(u"Invalid Query: the logical operator ") + LogicalOp::GetKindName(kind) + u" cannot be compiled here.",
        14);
}

// Each visit method opens an Element first and writes the inputs while it is still in scope, which
// is what nests an input's op inside its parent's. An input written after that scope ended would
// become a sibling instead.
class Writer : public LogicalOpVisitor
{
public:
    explicit Writer(XMLFormatter &formatter) : m_formatter(formatter) { }

    // Accept calls back the visit method for the operator's kind, and that method calls Write
    // again for its inputs, so the recursion is as deep as the tree.
    void Write(const LogicalOp &op) { op.Accept(*this); }

    void VisitTuples(const TuplesLogicalOp &op) override
    {
        Element element(*this, op, {{TString(attrText), op.GetText()}});
        WriteTuples(m_formatter, *op.GetColumns(), *op.GetRows());
        // The optional operator gets a wrapper element of its own, so it is not a direct op child
        // of the tuples element; ParseOp looks for it under the same wrapper.
        if (op.GetTop0()) {
            XMLFormatter::Indenter top0(m_formatter, TString(tagTop0));
            Write(*op.GetTop0());
        }
    }
    void VisitRelation(const RelationLogicalOp &op) override
    {
        Element element(*this, op, {{TString(attrName), XMLFormatter::FormatQualifiedNameAttribute(op.GetName())}});
    }
    void VisitSelect(const SelectLogicalOp &op) override
    {
        Element element(*this, op);
        // The reader finds the predicate by its tag and the input by the op tag, so their order
        // relative to each other carries no meaning.
        WriteWrappedExpression(m_formatter, tagPredicate, *op.GetPredicate());
        Write(*op.GetInput());
    }
    void VisitProject(const ProjectLogicalOp &op) override
    {
        Element element(*this, op);
        WriteBindings(m_formatter, tagBinding, op.GetBindings());
        Write(*op.GetInput());
    }
    void VisitAggregate(const AggregateLogicalOp &op) override
    {
        Element element(*this, op);
        // Grouping and measure bindings use different tags, which is how ParseOp sorts them into
        // two lists again.
        WriteBindings(m_formatter, tagGroupBy, op.GetGroupBys());
        WriteBindings(m_formatter, tagMeasure, op.GetMeasures());
        Write(*op.GetInput());
    }
    void VisitOrder(const OrderLogicalOp &op) override
    {
        Element element(*this, op);
        WriteOrderBys(m_formatter, op.GetSorts());
        Write(*op.GetInput());
    }
    void VisitTopN(const TopNLogicalOp &op) override
    {
        Element element(*this, op, {{TString(attrCount), XMLFormatter::FormatUInt64Attribute(op.GetCount())}});
        WriteOrderBys(m_formatter, op.GetSorts());
        Write(*op.GetInput());
    }
    void VisitJoin(const JoinLogicalOp &op) override
    {
        Element element(*this, op, {{TString(attrJoin), JoinTypeName(op.GetJoinType())}});
        // Each condition has its own wrapper; a join without conditions simply writes none.
        for (const LogicalExpRef &condition : op.GetConditions())
            WriteWrappedExpression(m_formatter, tagCondition, *condition);
        // Left must be written before right: ParseOp takes the first op child as the left side and
        // the second as the right.
        Write(*op.GetLeft());
        Write(*op.GetRight());
    }
    void VisitUnion(const UnionLogicalOp &op) override
    {
        Element element(*this, op);
        for (const LogicalOpRef &input : op.GetInputs())
            Write(*input);
    }
    // The throw comes before an Element exists for this operator. Elements of enclosing operators
    // are already open, and their destructors close them while the exception unwinds, so the
    // output written so far is incomplete.
    void VisitUnpivot(const UnpivotLogicalOp &op) override { RefuseKind(op.GetKind()); }
    void VisitDomain(const DomainLogicalOp &op) override { RefuseKind(op.GetKind()); }
    void VisitDensify(const DensifyLogicalOp &op) override { RefuseKind(op.GetKind()); }

private:
    // Keeps one op element open for as long as the object lives. Declare it as a named local: a
    // temporary would close the element before its content is written.
    class Element
    {
    public:
        Element(Writer &writer, const LogicalOp &op, XMLFormatter::AttributeList attributes = {})
            : m_formatter(writer.m_formatter)
        {
            // The kind goes in front of the caller's attributes, so a relation that passes only
            // its name comes out as type="relation" followed by name="[sqlproxy]".
            attributes.insert(attributes.begin(), {TString(attrType), LogicalOp::GetKindName(op.GetKind())});
            m_formatter.OpenElement(TString(QueryFormatter::tagOp), attributes);
        }
        ~Element() { m_formatter.CloseElement(); }
        // A copy would close the same element a second time.
        Element(const Element &) = delete;
        Element &operator=(const Element &) = delete;

    private:
        XMLFormatter &m_formatter;
    };

    XMLFormatter &m_formatter;
};

// Declared ahead because ParseInputs and ParseOp call each other.
LogicalOpRef ParseOp(const DOMElement &element);

// Takes only the op children, in document order; predicates, bindings and other children are left
// for the caller to read.
std::vector<LogicalOpRef> ParseInputs(const DOMElement &element)
{
    std::vector<LogicalOpRef> inputs;
    for (const DOMElement *child : element.GetChildren(TString(QueryFormatter::tagOp)))
        inputs.push_back(ParseOp(*child));
    return inputs;
}

// Also used for the top0 wrapper and for the logical-query element, which both hold exactly one
// operator. Zero inputs are refused just like two.
LogicalOpRef OnlyInput(const DOMElement &element)
{
    std::vector<LogicalOpRef> inputs = ParseInputs(element);
    if (inputs.size() != 1)
        Refuse(
            TString(u"the logical operator \"") + element.GetAttribute(TString(attrType)) + u"\" must have one input.");
    return std::move(inputs.front());
}

LogicalOpRef ParseOp(const DOMElement &element)
{
    if (element.GetName() != QueryFormatter::tagOp)
        Refuse(TString(u"the element \"") + element.GetName() + u"\" is not a logical operator.");
    const LogicalOp::Kind kind =
        ReadKind(element, LogicalOp::Kind::Densify, &LogicalOp::GetKindName, u"logical operator");
    switch (kind) {
    case LogicalOp::Kind::Tuples: {
        auto columns = std::make_shared<QueryColumns>();
        auto rows = std::make_shared<QueryRows>();
        ReadTuples(element, *columns, *rows);
        LogicalOpRef top0;
        // Without the wrapper the pointer stays null, which VisitTuples takes as nothing to write.
        if (element.GetChild(TString(tagTop0)))
            top0 = OnlyInput(RequiredChild(element, tagTop0));
        return std::make_shared<TuplesLogicalOp>(
            std::move(columns), std::move(rows), std::move(top0), RequiredAttribute(element, attrText));
    }
    case LogicalOp::Kind::Relation:
        return std::make_shared<RelationLogicalOp>(ReadName(element, attrName));
    case LogicalOp::Kind::Select:
        return std::make_shared<SelectLogicalOp>(
            OnlyInput(element), ReadWrappedExpression(RequiredChild(element, tagPredicate)));
    case LogicalOp::Kind::Project:
        return std::make_shared<ProjectLogicalOp>(OnlyInput(element), ReadBindings(element, tagBinding));
    case LogicalOp::Kind::Aggregate:
        return std::make_shared<AggregateLogicalOp>(
            OnlyInput(element), ReadBindings(element, tagGroupBy), ReadBindings(element, tagMeasure));
    case LogicalOp::Kind::Order:
        return std::make_shared<OrderLogicalOp>(OnlyInput(element), ReadOrderBys(element));
    case LogicalOp::Kind::TopN:
        return std::make_shared<TopNLogicalOp>(OnlyInput(element), ReadCount(element), ReadOrderBys(element));
    case LogicalOp::Kind::Join: {
        std::vector<LogicalOpRef> inputs = ParseInputs(element);
        // The count is checked before the vector is indexed below.
        if (inputs.size() != 2)
            Refuse(TString(u"a join must have two inputs."));
        return std::make_shared<JoinLogicalOp>(
            std::move(inputs[0]), std::move(inputs[1]), ReadJoinType(element), ReadConditions(element));
    }
    case LogicalOp::Kind::Union: {
        std::vector<LogicalOpRef> inputs = ParseInputs(element);
        // A single input is enough; only an empty union is refused.
        if (inputs.empty())
            Refuse(TString(u"a union must have inputs."));
        return std::make_shared<UnionLogicalOp>(std::move(inputs));
    }
    case LogicalOp::Kind::Unpivot:
    case LogicalOp::Kind::Domain:
    case LogicalOp::Kind::Densify:
        break;
    }
    RefuseKind(kind);
}

} // namespace

void QueryFormatter::Format(const LogicalQuery &query)
{
    // Stays open until the function returns, so the user attributes, the fields and the operator
    // tree all land inside it.
    XMLFormatter::Indenter element(m_formatter, TString(XMLTokens::tagLQ),
        {{TString(XMLTokens::attrIncludeEmpty), XMLFormatter::FormatBooleanAttribute(query.GetIncludeEmpty())}});
    for (const auto &[name, value] : query.GetUserAttributes())
        m_formatter.OutputTag(
            TString(QueryFunctionParser::tagUserAttribute), {{TString(attrName), name}, {TString(attrValue), value}});
    for (const FieldName &field : query.GetFields())
        m_formatter.OutputTag(
            TString(tagField), {{TString(attrName), XMLFormatter::FormatQualifiedNameAttribute(field)}});
    FormatOp(*query.GetQuery());
}

void QueryFormatter::FormatOp(const LogicalOp &op)
{
    // Can be called on its own to write a tree without the surrounding query element.
    Writer(m_formatter).Write(op);
}

LogicalQuery QueryParser::Parse(const DOMElement &element)
{
    try {
        if (element.GetName() != XMLTokens::tagLQ)
            Refuse(TString(u"the element \"") + element.GetName() + u"\" is not a logical query.");
        bool includeEmpty = false;
        TString includeEmptyText;
        // A missing flag means false, while a flag that is present but cannot be parsed is
        // refused.
        if (element.TryGetAttribute(TString(XMLTokens::attrIncludeEmpty), includeEmptyText) &&
            !XMLFormatter::ParseBooleanAttribute(includeEmptyText, includeEmpty))
            Refuse(TString(u"the include-empty flag is neither true nor false."));
        std::vector<FieldName> fields;
        for (const DOMElement *field : element.GetChildren(TString(tagField)))
            fields.emplace_back(ReadName(*field, attrName));
        LogicalOpRef op = OnlyInput(element);
        LogicalQuery query(std::move(op), std::move(fields), includeEmpty);
        // One value per name: a second one would be lost without a word.
        for (const DOMElement *attribute : element.GetChildren(TString(QueryFunctionParser::tagUserAttribute))) {
            const TString name = RequiredAttribute(*attribute, attrName);
            if (query.GetUserAttributes().count(name) != 0)
                Refuse(TString(u"the user attribute \"") + name + u"\" is given twice.");
            query.SetUserAttribute(name, RequiredAttribute(*attribute, attrValue));
        }
        return query;
    } catch (const DataSourceException &) {
        // A refusal already has its type and text, so it leaves unchanged instead of passing
        // through RefuseFrom like the other errors below.
        throw;
    } catch (const CorvaneException &error) {
        RefuseFrom(error);
    }
}

LogicalQuery QueryParser::ParseText(const TString &text)
{
    // The document has to outlive the call to Parse, which walks its elements.
    DOM document;
    return Parse(ReadDocument(document, text));
}

} // namespace LogicalQuery
