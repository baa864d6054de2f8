/*
 * Writes a tree of relations as nested relation elements and reads such elements back into a tree.
 * Writing is a visitor that sends each relation to one of two formatters, going down into a join's
 * children between its opening and closing call. Reading recurses over the document and picks the
 * relation class by the type attribute. The parser hands the attributes of each element to the
 * relation it builds, and the writer starts from the relation's attributes, so attributes that
 * neither side knows can pass through both.
 */
#include "platform/cordata/SQLRelationFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

namespace {

// Joins nest as deep as the document does; deeper than this is no definition anyone wrote.
constexpr int kMaxRelationDepth = 64;

// Never returns, so a check can end in this call and the code after it may take the check as
// passed.
[[noreturn]] void RefuseRelation(const TString &message)
{
    throw DataSourceException(message, DataSourceExceptionTypes::kGeneral);
}

// Gives one attribute map per column element, and an empty list for an element without columns.
std::vector<AttributeMap> ReadColumns(const DOMElement &element)
{
    std::vector<AttributeMap> columns;
    for (const DOMElement *column : element.GetChildren(TString(XMLTokens::tagColumn)))
        columns.push_back(column->GetAttributes());
    return columns;
}

// The relation's attributes with those the relation itself states replaced.
XMLFormatter::AttributeList Attributes(const SQLRelation &relation, const AttributeMap &stated)
{
    AttributeMap attributes = relation.GetAttributes();
    // The connection goes first because empty stated values are skipped below: a relation whose
    // connection name is now empty would otherwise keep the old one. With connection=pg in the
    // map, a stated pg2 gives pg2 and a stated empty name gives no attribute. A join states no
    // connection, so its element never has one.
    attributes.erase(TString(SQLRelationFormatter::attrConnection));
    for (const auto &[name, value] : stated) {
        // An empty value means that nothing is stated and the map's own entry stays. The table
        // visitor relies on this to keep the table text of the document.
        if (!value.isEmpty())
            attributes[name] = value;
    }
    return XMLFormatter::SortedAttributes(attributes);
}

// One writer for text and for document trees: both formatters offer the same element calls.
template<typename Formatter>
class Writer : public SQLRelationVisitor
{
public:
    // Keeps only a reference, so the formatter must outlive the writer.
    Writer(Formatter &formatter, bool columns) : m_formatter(formatter), m_columns(columns) { }

    void VisitSQLJoinRelation(const SQLJoinRelation &relation) override
    {
        m_formatter.OpenElement(TString(XMLTokens::tagRelation),
            Attributes(relation,
                {{TString(XMLTokens::attrType), TString(SQLRelationFormatter::valueJoin)},
                    {TString(SQLRelationFormatter::attrJoin), relation.GetJoinType()}}));
        // The children must be written before the element is closed, which is what nests them.
        // Each child calls back into this same writer, so the columns choice holds for the whole
        // tree.
        for (const RefCntPtr<SQLRelation> &child : relation.GetChildren())
            child->Accept(*this);
        m_formatter.CloseElement();
    }

    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override
    {
        m_formatter.OutputContentTag(TString(XMLTokens::tagRelation),
            Attributes(relation,
                {{TString(XMLTokens::attrType), TString(SQLRelationFormatter::valueText)},
                    {TString(SQLRelationFormatter::attrConnection), relation.GetConnectionName()}}),
            relation.GetSQL());
    }

    void VisitSQLTableRelation(const SQLTableRelation &relation) override
    {
        m_formatter.OpenElement(TString(XMLTokens::tagRelation),
            Attributes(relation,
                {{TString(XMLTokens::attrType), TString(SQLRelationFormatter::valueTable)},
                    // The table as the document named it: its text need not be the name's one spelling.
                    {TString(SQLRelationFormatter::attrTable),
                        LookupString(relation.GetAttributes(), SQLRelationFormatter::attrTable).isEmpty()
                            ? relation.GetTableName().GetFullValue()
                            : TString()},
                    {TString(SQLRelationFormatter::attrConnection), relation.GetConnectionName()}}));
        if (m_columns) {
            for (const AttributeMap &column : relation.GetColumnAttributes())
                m_formatter.OutputTag(TString(XMLTokens::tagColumn), XMLFormatter::SortedAttributes(column));
        }
        m_formatter.CloseElement();
    }

private:
    Formatter &m_formatter;
    bool m_columns;
};

} // namespace

void SQLRelationFormatter::OutputRelation(const SQLRelation &relation)
{
    // Each constructor sets just one of the two pointers to its formatter, so without the first
    // the second can be used unchecked.
    if (m_formatter) {
        Writer<XMLFormatter> writer(*m_formatter, m_columns);
        relation.Accept(writer);
    } else {
        Writer<XMLDomFormatter> writer(*m_domFormatter, m_columns);
        relation.Accept(writer);
    }
}

RefCntPtr<SQLRelation> SQLRelationParser::BuildRelation(const DOMElement &element) const
{
    return Build(element, 0);
}

RefCntPtr<SQLRelation> SQLRelationParser::Build(const DOMElement &element, int depth) const
{
    // Checked before anything else of the element, which bounds the recursion. The root has depth
    // 0, so 65 nested levels are read and the 66th is refused.
    if (depth > kMaxRelationDepth)
        RefuseRelation(TString(u"The data source's relations are nested too deeply."));
    // This can only fail for the element the caller passed in, since a join's children are fetched
    // by this very name.
    if (element.GetName() != XMLTokens::tagRelation)
        RefuseRelation(TFormatString(u"The element \"%1\" is no relation.").arg(element.GetName()));
    const TString type = element.GetAttribute(TString(XMLTokens::attrType));
    const TString connection = element.GetAttribute(TString(SQLRelationFormatter::attrConnection));
    const TString name = element.GetAttribute(TString(XMLTokens::attrName));
    const AttributeMap attributes = element.GetAttributes();
    if (type == SQLRelationFormatter::valueTable) {
        const QualifiedName table =
            QualifiedName::ParseLocal(element.GetAttribute(TString(SQLRelationFormatter::attrTable)));
        // A name with components is still refused when its last one, the table itself, is empty.
        if (table.IsEmpty() || table.GetLeafValue().isEmpty())
            RefuseRelation(TFormatString(u"The relation %1 names no table.").arg(name));
        return new SQLTableRelation(connection, name, table, attributes, ReadColumns(element));
    }
    if (type == SQLRelationFormatter::valueText) {
        if (element.GetText().isEmpty())
            RefuseRelation(TFormatString(u"The relation %1 holds no query.").arg(name));
        // A query keeps only the names of its columns, while a table keeps their whole attribute
        // maps.
        SQLRelation::Columns columns;
        for (const AttributeMap &column : ReadColumns(element))
            columns.push_back(LookupString(column, DataConnectionAttrs::attrName));
        return new SQLSubqueryRelation(connection, element.GetText(), attributes, columns);
    }
    if (type == SQLRelationFormatter::valueJoin) {
        std::vector<RefCntPtr<SQLRelation>> children;
        // The operands keep the order GetChildren gives them, as the two sides of a left join
        // cannot be swapped. An error in any child ends the whole read.
        for (const DOMElement *child : element.GetChildren(TString(XMLTokens::tagRelation)))
            children.push_back(Build(*child, depth + 1));
        return new SQLJoinRelation(
            element.GetAttribute(TString(SQLRelationFormatter::attrJoin)), std::move(children), attributes);
    }
    // Any type other than the three above ends here, an empty one included. The different
    // exception type lets a caller tell an unsupported kind from a malformed element.
    throw DataSourceException(
        TFormatString(u"The relation %1 is of the kind \"%2\", which cannot be read here.").arg(name).arg(type),
        DataSourceExceptionTypes::kQueryCompile);
}
