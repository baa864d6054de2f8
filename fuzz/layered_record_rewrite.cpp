/*
 * Passes a fuzzed data-source record through a LayeredProtocol and checks which connection the
 * record names afterwards. RewriteFuzzChannel stands in for the remote server and hands over the
 * stored records, and RewriteFuzzConnection supplies the attributes the protocol is built with.
 * The target parses the input text separately to decide whether it had to be rewritten. If so,
 * RewrittenConnection derives the expected attributes from the protocol's own connection info, and
 * the two sets must match exactly.
 */
#include "fuzz/FuzzTarget.h"

#include "dataserver/layered/Channel.h"
#include "dataserver/layered/LayeredProtocol.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <map>

namespace {

// Answers the fuzzed data-source record as a remote data server's metadata would carry it.
class RewriteFuzzChannel : public LayeredProtocolNs::Channel
{
public:
    explicit RewriteFuzzChannel(std::vector<MetadataRecord> records) : m_records(std::move(records)) { }

    // The clone gets its own copy of the records, so it answers ReadMetadata just as this channel
    // does.
    Channel *Clone() const override { return new RewriteFuzzChannel(m_records); }
    DataValue GetLastModifiedDateTime(const DateTime &fallback) override { return DataValue(fallback); }
    void Connect() override { }
    // The pointer refers to a member, so it is valid only while this channel lives. The version
    // references below have the same limit.
    const BaseDialect *GetBaseDialect() const override { return &m_dialect; }
    const SecondaryDialects *GetSecondaryDialects() const override { return nullptr; }
    Collation GetCollation() override { return GetBinaryCollation(); }
    const VersionNumber &GetServerVersion() const override { return m_version; }
    const VersionNumber &GetQueryVersion() const override { return m_version; }
    // Both query calls answer with no tuple source, as the target reads metadata only.
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &) override { return nullptr; }
    RefCntPtr<TupleSource> RunQuery(const RawQuery &, const std::vector<MetadataRecord> &) override { return nullptr; }
    // Assignment replaces whatever the caller's vector held, and m_records stays as it was, so
    // repeated reads give the same records. The requested attributes play no part in the answer.
    void ReadMetadata(const AttributeMap &, std::vector<MetadataRecord> &records) override { records = m_records; }
    bool CreateTable(const QualifiedName &, const std::vector<MetadataRecord> &, const RawQuery *) override
    {
        return false;
    }
    bool DropTable(const QualifiedName &) override { return false; }
    RefCntPtr<TupleSink> MakeDataInserter(
        const QualifiedName &, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource>) override
    {
        return nullptr;
    }
    DialectRefs GetDialectRefs() override { return {}; }

private:
    // Set once by the constructor and only copied from afterwards.
    std::vector<MetadataRecord> m_records;
    SQLDialect m_dialect{TString(u"fuzz"), VersionNumber(1, 0, 0)};
    VersionNumber m_version{1, 2, 0};
};

// The connection the protocol serves, with every secret and identity the record must not carry.
AttributeMap RewriteFuzzConnection()
{
    // The entries up to the user name must survive the rewrite; the five after it, from the
    // password to the thread session, must not. The database is built under the current folder
    // because the expected result is the path relative to it: with a current folder of /work,
    // /work/pub/sales.cds has to come back as pub/sales.cds.
    return {{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
        {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelHTTPS)},
        {TString(DataConnectionAttrs::attrServer), TString(u"127.0.0.1")},
        {TString(DataConnectionAttrs::attrPort), TString(u"8443")},
        {TString(DataConnectionAttrs::attrDatabase), (CurrentPath() / TPath(u"pub/sales.cds")).String()},
        {TString(DataConnectionAttrs::attrUsername), TString(u"ann")},
        {TString(DataConnectionAttrs::attrPassword), TString(u"fz-pw-1")},
        {TString(DataConnectionAttrs::attrKeychain), TString(u"<keychain>fz-kc-2</keychain>")},
        {TString(DataConnectionAttrs::attrFederatedKeychain), TString(u"fz-fk-3")},
        {TString(DataConnectionAttrs::attrServerUserId), TString(u"fz-user-4")},
        {TString(DataConnectionAttrs::attrThreadSession), TString(u"fz-thread-5")}};
}

// What the record's connection must hold: the served connection without its secrets and
// identities, the database relative to the current folder.
std::map<TString, TString> RewrittenConnection(const LayeredProtocol &protocol)
{
    std::map<TString, TString> expected;
    // The protocol's own info is the starting point rather than RewriteFuzzConnection, so the
    // expectation follows what the protocol really holds.
    for (const auto &[name, value] : protocol.GetConnectionInfo()) {
        // Seven names are left out, two of which, the viewer id and the federated keychain key,
        // RewriteFuzzConnection does not set. The final comparison is exact, so an attribute that
        // the rewrite newly drops has to be added to this list as well.
        if (name == DataConnectionAttrs::attrPassword || name == DataConnectionAttrs::attrKeychain ||
            name == DataConnectionAttrs::attrFederatedKeychain || name == DataConnectionAttrs::attrServerUserId ||
            name == DataConnectionAttrs::attrServerViewerId || name == DataConnectionAttrs::attrThreadSession ||
            name == DataConnectionAttrs::attrFederatedKeychainKey)
            continue;
        expected[name] = value;
    }
    // Overwrites the full path copied by the loop; with that path left in, a correctly shortened
    // database would not match.
    expected[TString(DataConnectionAttrs::attrDatabase)] = TString(u"pub/sales.cds");
    return expected;
}

} // namespace

// A data-source record read through the layered protocol names the protocol's own connection: a
// text that is no data source with a connection comes back as it came, and one that is parses
// after the rewrite, its connection holding exactly the served attributes without secrets or
// identities and no children. The other records pass untouched.
COR_FUZZ_TARGET(layered_record_rewrite)
{
    const TString published = CorFuzz::Utf8Text(data, size);
    MetadataRecord record(MetadataRecordClass::DataSource, TString(u"published"), 0, DT_STRING);
    record.SetAttribute(XMLTokens::attrDatasource, DataValue(GetBinaryCollation(), published));
    // The column is created without attributes, which lets the check after the read detect an
    // added one by testing for an empty map.
    const MetadataRecord column(MetadataRecordClass::Column, TString(u"a"), 0, DT_INTEGER);

    const RefCntPtr<LayeredProtocol> protocol(
        new LayeredProtocol(RewriteFuzzConnection(), new RewriteFuzzChannel({column, record})));
    std::vector<MetadataRecord> records;
    protocol->ReadMetadata(AttributeMap(), records);
    // Has to come before the two records are accessed by index.
    CorFuzz::Check(records.size() == 2, "records were lost or added");
    CorFuzz::Check(records[0].GetClass() == MetadataRecordClass::Column && records[0].GetAttributes().empty(),
        "another record was touched");
    const TString rewritten = records[1].GetAttribute(XMLTokens::attrDatasource).GetString();

    DOM original;
    // Each step depends on the one before: parsed text, then a data source element, then a
    // connection child. A text that lacks any of them must come back character for character.
    const bool isDataSource = original.SetFromXMLString(published, TString()) &&
        original.GetElement(TString(XMLTokens::attrDatasource)) &&
        original.GetElement(TString(XMLTokens::attrDatasource))->GetChild(TString(XMLTokens::tagConnection));
    if (!isDataSource) {
        CorFuzz::Check(rewritten == published, "a text that is no data source was changed");
        return;
    }
    DOM after;
    CorFuzz::Check(after.SetFromXMLString(rewritten, TString()), "the rewritten data source does not parse");
    const DOMElement *dataSource = after.GetElement(TString(XMLTokens::attrDatasource));
    CorFuzz::Check(dataSource != nullptr, "the rewritten text lost its data source");
    const DOMElement *connection = dataSource->GetChild(TString(XMLTokens::tagConnection));
    CorFuzz::Check(connection != nullptr, "the rewritten data source lost its connection");
    // Whatever children the published connection had must be gone, so a text with two relations in
    // it ends with none.
    CorFuzz::Check(connection->GetChildCount() == 0, "the serving side's relations stayed");
    const AttributeMap attributes = connection->GetAttributes();
    // Copying into std::map makes both sides the same ordered type, so attribute order does not
    // matter. Map equality works in both directions: a missing attribute fails, and so does an
    // extra one, such as a leftover from the published text or a password that was not removed.
    CorFuzz::Check(std::map<TString, TString>(attributes.begin(), attributes.end()) == RewrittenConnection(*protocol),
        "the connection is not the served one without its secrets");
}
