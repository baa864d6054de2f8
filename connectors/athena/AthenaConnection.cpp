/*
 * Connects to Amazon Athena over JDBC while reusing the Presto dialects. AthenaConnection builds
 * on HiveConnection, replaces its class and capabilities, and lets PrestoConnection choose the
 * dialect for a server version. AthenaJDBCProtocol gives its base class two builders, one for the
 * URL and one for the driver properties. Both work on the attribute map they are given and change
 * it, so the constructor runs them once more over its stored attributes to keep these in the same
 * reduced form.
 */
#include "connectors/athena/AthenaConnection.h"

#include "connectors/frame/CapabilitySetting.h"
#include "connectors/presto/PrestoConnection.h"
#include "connectors/presto/PrestoDialect.h"
#include "platform/corcore/HexEncode.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cormixins/ODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

namespace {

namespace AthenaAttrs = DataConnectionAttrs;

// A port is empty (the URL keeps its ":/") or a number from 1 to 65535 written in ASCII digits.
bool IsPortText(const TString &port)
{
    if (port.empty())
        return true;
    // The length limit comes before the arithmetic, so the value cannot exceed 99999 and cannot
    // overflow. 65536 has five digits and is refused only by the final range test; 00080 counts as
    // 80 and passes.
    if (port.size() > 5)
        return false;
    int value = 0;
    for (const char16_t digit : port) {
        if (digit < u'0' || digit > u'9')
            return false;
        value = value * 10 + (digit - u'0');
    }
    return value >= 1 && value <= 65535;
}

} // namespace

AthenaConnection::AthenaConnection(const AttributeMap &attributes)
    : HiveConnection(attributes, PrestoDialect::Singleton())
{
    // Set after the base constructor has run, so that the connection carries Athena's class.
    SetConnectionAttribute(AthenaAttrs::attrClass, AthenaConstants::valueClassAttr);
    // The Presto list without 28 and with 53 off.
    ApplyCapabilities(*this,
        {{58, true}, {135, false}, {258, true}, {259, true}, {17, false}, {20, true}, {9, true}, {11, true},
            {26, false}, {27, false}, {14, false}, {289, false}, {51, true}, {55, true}, {69, true}, {60, false},
            {34, true}, {45, false}, {54, false}, {52, true}, {53, false}, {63, true}, {64, true}, {66, true},
            {73, true}, {77, false}, {78, true}, {79, true}, {75, true}, {134, false}, {367, true}, {368, false},
            {308, true}});
}

RefCntPtr<DataConnection> AthenaConnection::CloneImpl() const
{
    return new AthenaConnection(*this);
}

const BaseDialect *AthenaConnection::GetDialectForServer(const VersionNumber &version) const
{
    return PrestoConnection::GetDialectForVersion(version);
}

// Names ConnectorConnection directly, so a ConnectImpl of HiveConnection is passed over.
ProtocolRef AthenaConnection::ConnectImpl(bool reconnect)
{
    return ConnectorConnection::ConnectImpl(reconnect);
}

AthenaJDBCProtocol::AthenaJDBCProtocol(const AttributeMap &attributes)
    : JDBCProtocol(attributes, &AthenaJDBCURLBuilder, &AthenaJDBCPropertiesBuilder)
{
    ApplyCapabilities(
        *this, {{14, false}, {57, true}, {141, true}, {62, false}, {26, false}, {27, false}, {273, true}, {274, true}});
    // Works on a copy and stores it back before LogConnection runs, so the log call sees the
    // reduced attributes.
    AttributeMap restricted = GetConnectionInfo();
    NormalizeConnectionInfo(restricted);
    SetConnectionInfo(restricted);
    LogConnection();
}

AthenaJDBCProtocol::~AthenaJDBCProtocol()
{
    // A destructor must not let an exception out, as that would end the process. Failures of the
    // purge are therefore logged and dropped, with the last handler taking whatever is not a
    // CorvaneException.
    try {
        PurgeCachedData();
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning,
            TString(u"AthenaJDBCProtocol::~AthenaJDBCProtocol : CorvaneException - ") +
                failure.GetConcatenatedMessages());
    } catch (...) {
        LogMessage(TLog::Warning, TString(u"AthenaJDBCProtocol::~AthenaJDBCProtocol : Generic CorvaneException"));
    }
}

// Calls ProtocolBase directly, so session setup in JDBCProtocol does not run.
void AthenaJDBCProtocol::InitSession()
{
    ProtocolBase::InitSession();
}

void AthenaJDBCProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    JDBCProtocol::ReadMetadataImpl(attributes, records);
}

TString AthenaJDBCProtocol::AthenaJDBCURLBuilder(AttributeMap &attributes)
{
    std::vector<const char16_t *> known{AthenaAttrs::attrClass, AthenaAttrs::attrServer, AthenaAttrs::attrPort,
        AthenaAttrs::attrWarehouse, AthenaAttrs::attrDatabase, AthenaAttrs::attrSchema, AthenaAttrs::attrUsername,
        AthenaAttrs::attrPassword, AthenaAttrs::attrProtocolCustomizations, AthenaAttrs::attrInitialSQL};
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, known);
    const TString port = LookupString(attributes, AthenaAttrs::attrPort);
    // The port goes into the URL unencoded, unlike the server name, so a slash or other text in it
    // would change the URL's structure. Port 443 ends the URL in :443/ and an empty port in :/.
    // The message quotes at most 16 characters of a refused port.
    if (!IsPortText(port))
        throw DataSourceException(
            TFormatString(u"The port \"%1\" of the Athena connection is not a port number.").arg(port.left(16)),
            DataSourceExceptionTypes::kGeneral);
    const TString url = TFormatString(u"jdbc:awsathena://%1:%2/")
                            .arg(PercentEncode(LookupString(attributes, AthenaAttrs::attrServer)))
                            .arg(port);
    // Done once the URL is complete. The user name, password and warehouse are in the list because
    // the properties builder reads them afterwards.
    ODBCProtocol::RestrictConnectionInfo(attributes, known);
    return url;
}

JDBCProtocol::Properties AthenaJDBCProtocol::AthenaJDBCPropertiesBuilder(AttributeMap &attributes)
{
    // Indexing the map creates an empty entry for a missing key, so all three properties are
    // passed even when unset. The warehouse attribute supplies the S3 directory.
    return {{TString(u"user"), attributes[AthenaAttrs::attrUsername]},
        {TString(u"password"), attributes[AthenaAttrs::attrPassword]},
        {TString(AthenaConstants::values3dir), attributes[AthenaAttrs::attrWarehouse]}};
}

void AthenaJDBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The returned URL and properties are discarded; the calls are made for their changes to the
    // map. An invalid port throws here too, which makes the constructor fail.
    AthenaJDBCURLBuilder(attributes);
    AthenaJDBCPropertiesBuilder(attributes);
}
