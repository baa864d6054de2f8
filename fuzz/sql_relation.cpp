#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

TString Write(const SQLRelation &relation)
{
    XMLStringFormatter formatter{TString(), TString()};
    SQLRelationFormatter(formatter).OutputRelation(relation);
    return formatter.GetOutput();
}

// What was read holds what the parser promises: a table names a table, a query holds SQL.
void CheckRead(const SQLRelation &relation)
{
    ForEachReadRelation(relation, [](const SQLRelation &read) {
        if (const auto *table = dynamic_cast<const SQLTableRelation *>(&read))
            CorFuzz::Check(!table->GetTableName().GetLeafValue().isEmpty(), "a table relation names no table");
        else
            CorFuzz::Check(!static_cast<const SQLSubqueryRelation &>(read).GetSQL().isEmpty(), "a query holds no SQL");
    });
}

} // namespace

// An encoded relation (a relation element, or a document whose root holds one) is read or refused
// with the parser's own error (type 4, or 14 for a kind it does not read); what is read writes and
// reads back to the same relation, written the same again.
COR_FUZZ_TARGET(sql_relation)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    const DOMElement *root = document.GetDocumentElement();
    const DOMElement *element =
        root->GetName() == XMLTokens::tagRelation ? root : root->GetChild(TString(XMLTokens::tagRelation));
    if (!element)
        return;
    RefCntPtr<SQLRelation> relation;
    try {
        relation = SQLRelationParser().BuildRelation(*element);
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4 || error.GetType() == 14, "a refused relation is of another type");
        return;
    }
    CorFuzz::Check(relation.get() != nullptr, "no relation and no refusal");
    CheckRead(*relation);
    TString written;
    try {
        written = Write(*relation);
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("a relation that was read cannot be written: " + error.GetConcatenatedMessages().toUtf8());
    }
    DOM reread;
    CorFuzz::Check(
        reread.SetFromXMLString(written) && reread.GetDocumentElement(), "the written relation does not parse");
    try {
        const RefCntPtr<SQLRelation> again = SQLRelationParser().BuildRelation(*reread.GetDocumentElement());
        CorFuzz::Check(Write(*again) == written, "the relation read back writes differently");
    } catch (const DataSourceException &error) {
        CorFuzz::Fail("the written relation does not read back: " + error.GetConcatenatedMessages().toUtf8());
    }
}
