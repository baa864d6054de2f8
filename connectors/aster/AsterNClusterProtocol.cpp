/*
 * Turns connection attributes into an OLE DB connect string for the located Aster nCluster driver,
 * and lists schemas and tables over the resulting link. The constructor hands ConnectingOLEDBBuild
 * to the base class; that builder and the public one both locate a driver and leave the rest to
 * BuildOLEDBParts, but only the link's own builder insists that the driver is installed.
 * NewProtocol passes Create to the ODBC protocol's retry helper. Schemas come from a query, while
 * tables come from the base class or from a temporary ODBC link made with the same builder.
 */
#include "connectors/aster/AsterNClusterProtocol.h"

#include "connectors/aster/AsterNClusterConnection.h"
#include "connectors/aster/AsterNClusterDialect.h"
#include "connectors/frame/DriverMatchers.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/OLEDBConnectStringConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

namespace {

// The parts for the located driver (braced) of that version.
void BuildOLEDBParts(
    AttributeMap &attributes, std::vector<TString> &parts, const TString &driver, const VersionNumber &version)
{
    std::vector<const char16_t *> kept{DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer,
        DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername, DataConnectionAttrs::attrPassword,
        DataConnectionAttrs::attrPort, AsterNClusterConstants::attrExpectedCharset,
        DataConnectionAttrs::attrNativeODBCProtocol, DataConnectionAttrs::attrProtocolCustomizations};
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, kept);
    // A reference into the map, so the default is written back to the attributes. The charset is
    // in the kept list for that reason, although it is not one of the connect string parts.
    TString &charset = attributes[AsterNClusterConstants::attrExpectedCharset];
    if (charset.empty())
        charset = AsterNClusterODBCProtocol::GetDriverCharset(version);

    // Collected apart and appended at the end, so parts already present stay in front and a
    // failure while formatting leaves the caller's list unchanged.
    std::vector<TString> built;
    const auto add = [&built](const char16_t *key, const TString &value) {
        built.push_back(Protocol::FormatKeyValuePair(TString(key), value));
    };
    // An exact match, not a range: any other version gets neither option.
    if (version == AsterNClusterConstants::verDriver) {
        add(u"BOOLSASCHAR", TString(u"0"));
        add(u"LFCONVERSION", TString(u"0"));
    }
    add(OLEDBConnectStringConstants::KEY_DRIVER, driver);
    add(u"DATABASE", LookupString(attributes, DataConnectionAttrs::attrDatabase));
    add(u"SERVER", LookupString(attributes, DataConnectionAttrs::attrServer));
    add(u"PORT", LookupString(attributes, DataConnectionAttrs::attrPort));
    add(u"UID", LookupString(attributes, DataConnectionAttrs::attrUsername));
    add(u"PWD", LookupString(attributes, DataConnectionAttrs::attrPassword));
    parts.insert(parts.end(), built.begin(), built.end());
    // Comes last because the lookups above still read from the attributes.
    Protocol::RestrictConnectionInfo(attributes, kept);
}

// The link's builder: no family driver refuses it before the driver manager is asked.
void ConnectingOLEDBBuild(AttributeMap &attributes, std::vector<TString> &parts)
{
    // Filled in by LocateDriver and needed later for the charset and the version's options. The
    // excluded version is read before BuildOLEDBParts narrows the attributes.
    VersionNumber version;
    const TString driver =
        AsterNClusterODBCProtocol::LocateDriver(version, AsterNClusterODBCProtocol::ReadExcludedVersion(attributes))
            .first;
    DriverMatchers::RequireInstalledDriver(
        driver, TString(u"Aster nCluster"), LookupString(attributes, DataConnectionAttrs::attrClass));
    BuildOLEDBParts(attributes, parts, driver, version);
}

} // namespace

AsterNClusterProtocol::AsterNClusterProtocol(const AttributeMap &attributes)
    : SQLOLEDBProtocol(attributes, &ConnectingOLEDBBuild)
{
    // No server version is consulted here, so the link starts with the dialect for servers before
    // 4.6.
    SetBaseDialect(AsterNClusterDialect::Singleton());
    LogConnection();
}

AsterNClusterProtocol::~AsterNClusterProtocol()
{
    // Purging throws nothing here; the weak holders must see the protocol gone before the link
    // closes.
    PurgeCachedData();
    GetWeakPointer()->Clear();
}

RefCntPtr<IProtocol> AsterNClusterProtocol::Create(const AttributeMap &attributes)
{
    return new AsterNClusterProtocol(attributes);
}

RefCntPtr<IProtocol> AsterNClusterProtocol::NewProtocol(const AttributeMap &attributes)
{
    // The helper receives Create as a function, so each attempt constructs a new protocol and
    // locates the driver again.
    return AsterNClusterODBCProtocol::NewProtocolWithRetry(
        attributes, {&Create, u"AsterNClusterProtocol::NewProtocol", TLog::Information, false});
}

// Does the same as the link's builder but without RequireInstalledDriver.
void AsterNClusterProtocol::AsterNClusterOLEDBDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    VersionNumber version;
    const TString driver =
        AsterNClusterODBCProtocol::LocateDriver(version, AsterNClusterODBCProtocol::ReadExcludedVersion(attributes))
            .first;
    BuildOLEDBParts(attributes, parts, driver, version);
}

void AsterNClusterProtocol::EnumerateSchemas(const AttributeMap &, std::vector<TString> &names)
{
    const RefCntPtr<TupleSource> rows = RunQuery(RawQuery(TString(u"select \"schemaname\" from \"nc_user_schemas\" "
                                                                  u"where schemaname not like 'nc_temp_%' order by "
                                                                  u"\"schemaname\""),
                                                     false, false, false, true),
        {});
    // A null result adds nothing. Names are appended, so whatever the caller's list already holds
    // is kept.
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (!row || row->GetValueCount() == 0)
            continue;
        const DataValue &value = row->GetDataValue(0);
        // A special value such as NULL still adds an entry, an empty name, whereas a row without
        // columns is skipped above.
        names.push_back(value.IsSpecial() ? TString() : value.GetString());
    }
}

RefCntPtr<TupleSource> AsterNClusterProtocol::EnumerateTables(const AttributeMap &attributes)
{
    const AttributeMap copy = attributes;
    const TString schema = LookupString(copy, DataConnectionAttrs::attrSchema);
    // In a LIKE pattern '_' stands for any one character, so sales_eu would also match salesXeu.
    // Names without a wildcard, the empty one included, need no second link.
    if (!schema.contains(u"_") && !schema.contains(u"%"))
        return SQLOLEDBProtocol::EnumerateTables(copy);
    LogMessage(TString(u"AsterNClusterProtocol::EnumerateTables: Attempting to enumerate tables using ODBC."));
    // Only a DataSourceException leads to the OLE DB fallback; any other exception reaches the
    // caller.
    try {
        // The link's own attributes (its secrets among them) under the request's.
        AttributeMap linkAttributes = GetConnectionInfo();
        // The request wins over the link: if the link has schema public and the request my_app,
        // the temporary link gets my_app.
        for (const auto &[key, value] : copy)
            linkAttributes[key] = value;
        const RefCntPtr<SQLODBCProtocol> odbc(
            new SQLODBCProtocol(linkAttributes, SQLOLEDBProtocol::AsODBCBuilder(&ConnectingOLEDBBuild)));
        return odbc->EnumerateTables(copy);
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning,
            TString(u"AsterNClusterProtocol::EnumerateTables: Unable to enumerate tables using ODBC, falling back to "
                    u"OLE DB."));
    }
    return SQLOLEDBProtocol::EnumerateTables(copy);
}
