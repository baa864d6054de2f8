/*
 * Builds, connects and tears down the ODBC protocols of the connectors, and passes the metadata
 * they read through the test-set rewriter. Settings stored by the derived constructor steer the
 * later work: the destructor form decides how cached data is purged, and the metadata setting
 * decides whether records are rewritten after the base has read them. Two static helpers do the
 * reading through a select and the rewriting through the pool, so they also serve protocols
 * outside this class hierarchy.
 */
#include "connectors/frame/ConnectorProtocol.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

ConnectorProtocol::ConnectorProtocol(const AttributeMap &attributes, const Builder &builder)
    : SQLODBCProtocol(attributes, builder)
{ }

ConnectorProtocol::ConnectorProtocol() = default;

// The connector's own part is already destroyed when this runs, so the log lines use the name and
// severity stored by UseGuardedDestructor.
ConnectorProtocol::~ConnectorProtocol()
{
    switch (m_destructorForm) {
    case DestructorForm::None:
        return;
    case DestructorForm::Plain:
        PurgeCachedData();
        break;
    case DestructorForm::Guarded:
        try {
            PurgeCachedData();
        } catch (const CorvaneException &failure) {
            LogMessage(
                m_destructorSeverity, m_destructorName + u" : CorvaneException - " + failure.GetConcatenatedMessages());
        } catch (...) {
            // Other exceptions carry no messages to read here; they are swallowed as well, since
            // one leaving a destructor would end the process.
            LogMessage(m_destructorSeverity, m_destructorName + u" : Generic CorvaneException");
        }
        break;
    }
    GetWeakPointer()->Clear();
}

void ConnectorProtocol::UseGuardedDestructor(const char16_t *functionName, TLog::Severity severity)
{
    m_destructorForm = DestructorForm::Guarded;
    m_destructorName = functionName;
    m_destructorSeverity = severity;
}

void ConnectorProtocol::SetCapabilities(std::initializer_list<CapabilitySetting> capabilities)
{
    ApplyCapabilities(*this, capabilities);
}

// Capabilities are in place before the link opens, unlike in the base-built form, where the
// connection is made first. A failure in BuildAndConnect leaves through here, and the version
// details are then not loaded.
void ConnectorProtocol::ConnectSelfBuilt(const AttributeMap &attributes, const Builder &builder,
    std::initializer_list<CapabilitySetting> capabilities, VersionDetails versionDetails)
{
    // The implementation object gets the weak reference, so that it does not keep its owning
    // protocol alive.
    SetImpl(RefCntPtr<ODBCProtocolImpl>(new ODBCProtocolImpl(GetWeakPointer())));
    SetConnectionInfo(attributes);
    SetCapabilities(capabilities);
    BuildAndConnect(attributes, builder);
    if (versionDetails == VersionDetails::Load)
        LoadVersionDetails();
}

void ConnectorProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    SQLODBCProtocol::ReadMetadataImpl(attributes, records);
    if (m_metadataRewriting)
        RewriteMetadataOf(LookupString(attributes, DataConnectionAttrs::attrTablename), records);
}

// Needs UseMetadataRewriting to have been called. With the required text "TestV1", the table
// "TestV1.Calcs" goes to the pool, while "Orders" returns at once with its records unchanged and
// nothing logged.
void ConnectorProtocol::RewriteMetadataOf(const TString &table, std::vector<MetadataRecord> &records)
{
    COR_CHECK(m_metadataRewriting);
    if (!m_metadataRewriting->requiredTableText.empty() && !table.contains(m_metadataRewriting->requiredTableText))
        return;
    if (RewriteThroughPool(*this, table, records))
        return;
    if (m_metadataRewriting->notFoundFunction)
        LogMessage(TLog::Information,
            TFormatString(u"%1: SQLMetadataRewriter not found.").arg(m_metadataRewriting->notFoundFunction));
}

// With schema "sales" and table "orders" the name has two parts, and the dialect quotes them for
// the FROM clause; without a schema attribute only the table is named. The server's description of
// the result then supplies the columns.
void ConnectorProtocol::ReadMetadataThroughSelect(SQLODBCProtocol &protocol, const SQLDialect &dialect,
    const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    std::vector<TString> components;
    if (attributes.count(DataConnectionAttrs::attrSchema))
        components.push_back(LookupString(attributes, DataConnectionAttrs::attrSchema));
    components.push_back(LookupString(attributes, DataConnectionAttrs::attrTablename));
    const TString from = dialect.QuoteQualifiedName(QualifiedName(std::move(components)));
    const TString statement =
        dialect.FormatSelect(u"*", from.c_str(), nullptr, nullptr, nullptr, nullptr, 0, SortUnits::ST_RECORDS);
    protocol.ReadMetadata(RawQuery(statement, false, false, false, true), records);
    // A select's result describes columns but not keys, so these take a read of their own.
    protocol.ReadForeignKeys(attributes, records);
}

// The rewriter changes the records in place, so a caller needing the originals must copy them
// first.
bool ConnectorProtocol::RewriteThroughPool(
    const IProtocol &protocol, const TString &table, std::vector<MetadataRecord> &records)
{
    const RefCntPtr<SQLMetadataRewriter> rewriter = SQLMetadataRewriterPool::Get(protocol, TString(), TString());
    if (!rewriter)
        return false;
    rewriter->RewriteMetadata(table, records);
    return true;
}
