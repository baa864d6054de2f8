/*
 * Reaches the Ingres ODBC drivers through an OLE DB provider and adds what the server itself must
 * be asked for. Setting up the session runs GetServerVariable for "_version" and stores the text;
 * GetServerVersionNumber parses what GetServerVersionString returns, and that makes sure of the
 * session first. Failures are treated in two ways: a failed schema listing becomes an empty
 * answer, while a failed server variable query propagates to the caller.
 */
#include "connectors/vectorwise/VectorWiseProtocol.h"

#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/vectorwise/VectorWiseDialect.h"
#include "connectors/vectorwise/VectorWiseODBCProtocol.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValueFormatter.h"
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

void ConnectingOLEDBBuild(AttributeMap &attributes, std::vector<TString> &parts)
{
    BuildWithStackLocator<ConnectingVectorWiseLocator<VectorWiseProtocol::DriverLocator>,
        &VectorWiseProtocol::VectorWiseOLEDBDSBuilder>(attributes, parts);
}

} // namespace

VectorWiseProtocol::VectorWiseProtocol(const AttributeMap &attributes)
    : SQLOLEDBProtocol(attributes, &ConnectingOLEDBBuild)
{
    SetBaseDialect(VectorWiseDialect::Singleton());
    LogConnection();
}

// The base's destructor runs after this body, so what the base holds is still alive during the
// purge. Virtual calls made from here resolve to this class at the lowest.
VectorWiseProtocol::~VectorWiseProtocol()
{
    // Purging throws nothing here; the weak holders must see the protocol gone before the link
    // closes.
    PurgeCachedData();
    GetWeakPointer()->Clear();
}

RefCntPtr<IProtocol> VectorWiseProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new VectorWiseProtocol(attributes);
}

TString VectorWiseProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    return DriverMatchers::MatchFromTable(installed, requested, VectorWiseODBCProtocol::SupportedDrivers(),
        TString(u"VectorWiseProtocol"),
        TString(u"%1: Unable to locate any of the expected Ingres VectorWise drivers."));
}

void VectorWiseProtocol::VectorWiseOLEDBDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator)
{
    const bool vnode = VectorWiseODBCProtocol::UsesVNodeAuthentication(attributes);
    // This list serves twice: SetImpersonateAttributes receives it now and RestrictConnectionInfo
    // at the end. The user name and password therefore have to be added before the first of these
    // calls.
    std::vector<const char16_t *> kept{DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer,
        DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrExpectedDriverVersion,
        DataConnectionAttrs::attrInitialSQL, VectorWiseConstants::attrConnectionType,
        DataConnectionAttrs::attrAuthentication, DataConnectionAttrs::attrNativeODBCProtocol};
    if (!vnode) {
        kept.push_back(DataConnectionAttrs::attrUsername);
        kept.push_back(DataConnectionAttrs::attrPassword);
    }
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, kept);
    const TString driver =
        locator.LocateDriver(LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion));

    // Pairs collect in a local list and join parts in one step at the end, so an exception from
    // the locator or the formatting leaves parts as the caller passed it. Entries already in parts
    // stay in front.
    std::vector<TString> built;
    const auto add = [&built](const char16_t *key, const TString &value) {
        built.push_back(Protocol::FormatKeyValuePair(TString(key), value));
    };
    add(OLEDBConnectStringConstants::KEY_DRIVER, TString(u"{") + driver + u"}");
    add(u"DATABASE", LookupString(attributes, DataConnectionAttrs::attrDatabase));
    add(u"SERVER", LookupString(attributes, DataConnectionAttrs::attrServer));
    add(u"SERVERTYPE", TString(u"INGRES"));
    if (!vnode) {
        add(u"UID", LookupString(attributes, DataConnectionAttrs::attrUsername));
        add(u"PWD", LookupString(attributes, DataConnectionAttrs::attrPassword));
    }
    add(u"BLANKDATE", TString(u"NULL"));
    add(u"DATE1582", TString(u"NULL"));
    // These two pairs are for the OLE DB layer, not the Ingres driver: one turns pooling off, the
    // other names the provider that carries the connection to ODBC.
    add(OLEDBConnectStringConstants::KEY_OLEDBSERVICES, TString(OLEDBConnectStringConstants::VALUE_NOPOOLING));
    add(OLEDBConnectStringConstants::KEY_PROVIDER, TString(OLEDBConnectStringConstants::VALUE_ODBC_PROVIDER));
    parts.insert(parts.end(), built.begin(), built.end());
    Protocol::RestrictConnectionInfo(attributes, kept);
}

// Static and given its protocol, so it runs over whichever protocol the caller has open. Nothing
// is remembered between calls: each one sends a query.
DataValue VectorWiseProtocol::GetServerVariable(IProtocol &protocol, const TString &name, DataType type)
{
    TString literal = name;
    // Doubling the quotes keeps the name inside one SQL literal: a'b is sent as SELECT
    // DBMSINFO('a''b').
    literal.replace(u"'", u"''");
    // Describes the single result column to RunQuery, which is how the value comes to be read as
    // the type the caller asked for.
    MetadataRecord column(MetadataRecordClass::Column, name, 0, type);
    column.SetOrdinal(0);
    column.SetCollation(GetUnknownCollation());
    const RefCntPtr<TupleSource> rows = protocol.RunQuery(
        RawQuery(TString(u"SELECT DBMSINFO('") + literal + u"')", false, false, false, true), {column});
    // The typed null stands unless a first row with at least one value replaces it, so no source,
    // no row and an empty row give the same answer. Further rows are not read.
    DataValue value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, type);
    if (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row && row->GetValueCount() > 0)
            value = row->GetDataValue(0);
    }
    LogMessage(
        TString(u"VectorWiseProtocol::GetServerVariable: \"") + name + u"\" = " + DataValueFormatter::Format(value));
    return value;
}

void VectorWiseProtocol::InitSession()
{
    // Not the base's: the provider's version text is the driver's, not the server's.
    const DataValue version = GetServerVariable(*this, TString(u"_version"), DT_STRING);
    // A null answer leaves the stored version text as it was. A query that fails is not caught
    // here and ends the session's set-up.
    if (!version.IsSpecial())
        SetServerVersionString(version.GetString());
}

TString VectorWiseProtocol::GetServerVersionString()
{
    // Has to come before the base's getter, since InitSession is what stores the server's text
    // that the getter returns.
    EnsureSession();
    return SQLOLEDBProtocol::GetServerVersionString();
}

VersionNumber VectorWiseProtocol::GetServerVersionNumber()
{
    // Asks through GetServerVersionString rather than the base, so a caller who wants just the
    // number also gets the session set up first.
    return VersionNumber(GetServerVersionString(), u'.', u' ', 1);
}

void VectorWiseProtocol::EnumerateSchemas(const AttributeMap &, std::vector<TString> &names)
{
    try {
        EnumerateNames(names, kSchemaNames, false);
    } catch (const DataSourceException &) {
        // The listing may fail after some names were added; clearing gives the caller none rather
        // than a part. Names that were in the list before the call go as well. Exceptions of other
        // types pass through.
        names.clear();
    }
}

std::int64_t VectorWiseProtocol::CountSchemas(const AttributeMap &)
{
    // The names are collected and thrown away: the result is the count EnumerateNames returns, and
    // 0 when the provider cannot list schemas.
    std::vector<TString> names;
    try {
        return EnumerateNames(names, kSchemaNames, false);
    } catch (const DataSourceException &) {
        return 0;
    }
}

void VectorWiseProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // The base has to fill the records first, because the rewriter works on them in place. When
    // none is found the base's records stand and a log line is the sole trace.
    SQLOLEDBProtocol::ReadMetadataImpl(attributes, records);
    if (!ConnectorProtocol::RewriteThroughPool(
            *this, LookupString(attributes, DataConnectionAttrs::attrTablename), records))
        LogMessage(TString(u"VectorWiseProtocol::ReadMetadataImpl SQLMetadataRewriter not found."));
}
