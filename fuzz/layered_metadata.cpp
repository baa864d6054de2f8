/*
 * Puts the input into a data-source record, lets a file-channel layered connection load its
 * persisted metadata, and compares the record with what went in. The connection gets its relation
 * and its metadata before the load. Afterwards the input text is parsed separately, and that parse
 * decides whether the record had to stay unchanged or had to gain the relation.
 */
#include "fuzz/FuzzTarget.h"

#include "dataserver/layered/SQLLayeredConnection.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/MetadataUtils.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/CorvaneException.h"

#include <list>

// The published data source a layered link answers in its data-source record is taken or ignored:
// text that is no data source leaves the record as it came, and a rewritten one still parses, keeps
// its connection's own children in front and gains the connection's relation.
COR_FUZZ_TARGET(layered_metadata)
{
    const TString published = TString::fromUtf8(std::string(reinterpret_cast<const char *>(data), size));
    MetadataRecord record(MetadataRecordClass::DataSource, TString(u"published"), 0, DT_UNKNOWN);
    record.SetAttribute(TString(XMLTokens::attrDatasource), DataValue(GetUnknownCollation(), published));
    // The column goes first, so the data-source record is at index 1, where it is read back after
    // the load.
    const std::list<MetadataRecord> records{
        MetadataRecord(MetadataRecordClass::Column, TString(u"a"), 0, DT_INTEGER), record};

    RefCntPtr<SQLLayeredConnection> connection = new SQLLayeredConnection(
        AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
            {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelFile)}});
    // The relation has to be in place before the load, since the checks at the end expect the
    // rewrite to append it.
    connection->SetRelation(new SQLTableRelation(TString(), TString(SQLLayeredConstants::valueClassAttr),
        QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr)), AttributeMap(), {}));
    connection->SetConnectionMetadata(MakeMetadataConst(records), true);
    try {
        connection->LoadPersistedMetadata();
    } catch (const CorvaneException &) {
        // A published text whose connection or relation cannot be written back is refused as such.
        return;
    }
    const std::vector<MetadataRecord> &kept = *connection->GetConnectionMetadata();
    // The count is checked before kept[1] is read, so a lost record is reported instead of indexed
    // past the end.
    CorFuzz::Check(kept.size() == 2, "records were lost or added");
    const TString rewritten = kept[1].GetStringAttribute(TString(XMLTokens::attrDatasource));

    DOM original;
    // The order of the tests matters: the child is looked up only once the text has parsed and the
    // data source element was found. Failing any of the three means the text must come back
    // unchanged.
    const bool isDataSource = original.SetFromXMLString(published, TString()) &&
        original.GetElement(TString(XMLTokens::attrDatasource)) &&
        original.GetElement(TString(XMLTokens::attrDatasource))->GetChild(TString(XMLTokens::tagConnection));
    if (!isDataSource) {
        CorFuzz::Check(rewritten == published, "a text that is no published data source was changed");
        return;
    }
    const DOMElement &before =
        *original.GetElement(TString(XMLTokens::attrDatasource))->GetChild(TString(XMLTokens::tagConnection));
    DOM after;
    CorFuzz::Check(after.SetFromXMLString(rewritten, TString()), "the rewritten data source does not parse");
    const DOMElement *dataSource = after.GetElement(TString(XMLTokens::attrDatasource));
    CorFuzz::Check(dataSource != nullptr, "the rewritten text lost its data source");
    const DOMElement *connectionElement = dataSource->GetChild(TString(XMLTokens::tagConnection));
    CorFuzz::Check(connectionElement != nullptr, "the rewritten data source lost its connection");
    // The count must grow: a connection with two children has to come back with at least three.
    CorFuzz::Check(connectionElement->GetChildCount() > before.GetChildCount(), "the relation was not appended");
    // The check above keeps these indexes in range on both sides. Names alone are compared,
    // position by position, so what was added must follow the original children.
    for (size_t index = 0; index < before.GetChildCount(); ++index)
        CorFuzz::Check(connectionElement->GetChildAt(index)->GetName() == before.GetChildAt(index)->GetName(),
            "the connection's own children moved");
}
