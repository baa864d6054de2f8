/*
 * Settles what kind of server a session talks to and adapts later SQL to it. ConnectImpl fixes the
 * connection type before the base opens the session, and the connect step then asks the server how
 * it folds delimited identifiers. That answer stays in m_caseFolding, which MangleIdentifier
 * applies to names made afterwards. Settings are read by name through the open protocol, and the
 * parsed server version selects one of two shared dialects.
 */
#include "connectors/vectorwise/VectorWiseConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/vectorwise/VectorWiseDialect.h"
#include "connectors/vectorwise/VectorWiseProtocol.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/SQLODBCProtocol.h"

VectorWiseConnection::VectorWiseConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, VectorWiseDialect::Singleton(), VectorWiseConstants::valueClassAttr,
          {{9, true}, {11, true}, {26, false}, {27, false}, {14, false}, {60, false}, {28, true}, {34, true},
              {45, true}, {52, true}, {54, false}, {53, true}, {63, true}, {64, true}, {66, true}, {67, false},
              {73, true}, {77, false}, {78, false}, {79, false}, {366, false}})
{
    UseInsertVariant(InsertVariant::ThroughProtocolInserter);
    UseTestSetRewriting({SQLRelationTestV1Filter::TableTest::EveryTable, TestSetRewriting::NotFoundLog::AfterSpace,
        u"VectorWiseConnection"});
}

RefCntPtr<DataConnection> VectorWiseConnection::CloneImpl() const
{
    // The copy takes m_caseFolding along, so a clone mangles names as its source does.
    return new VectorWiseConnection(*this);
}

const BaseDialect *VectorWiseConnection::GetDialectForVersion(const VersionNumber &version)
{
    if (version >= VectorWiseConstants::sVersion20)
        return VectorWise20Dialect::Singleton();
    return VectorWiseDialect::Singleton();
}

AttributeMap VectorWiseConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrNativeODBCProtocol});
}

void VectorWiseConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // Both protocols reach the same ODBC driver.
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

ProtocolRef VectorWiseConnection::ConnectImpl(bool reconnect)
{
    // Has to come before the base's ConnectImpl, which would otherwise run with whatever
    // connection type the attributes held. It is set again on a reconnect.
    SetConnectionAttribute(VectorWiseConstants::attrConnectionType, VectorWiseConstants::valueVNode);
    return ConnectorConnection::ConnectImpl(reconnect);
}

void VectorWiseConnection::RunConnectSteps(const ProtocolRef &)
{
    DetectCaseFolding();
}

VersionNumber VectorWiseConnection::GetServerVersion() const
{
    const TString text = GetServerVersionString();
    const VersionNumber version(text, u'.', u' ', 1);
    // Equality with a default VersionNumber means the first parse found no number, so the same
    // text is parsed once more with 0 as the last argument.
    if (version == VersionNumber())
        return VersionNumber(text, u'.', u' ', 0);
    return version;
}

void VectorWiseConnection::DetectCaseFolding()
{
    TString mode;
    try {
        const DataValue value = GetServerVariable(TString(u"db_delimited_case"), DT_STRING);
        // A special value becomes an empty text. That matches no mode below, so the unknown mode
        // is logged and m_caseFolding stays as it was.
        mode = value.IsSpecial() ? TString() : value.GetString();
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning,
            TString(u"VectorWiseConnection::DetectCaseFolding: Warning: Unable to detect the case folding behavior for "
                    u"delimited identifiers."));
        // Connecting goes on after a failed read; on a new connection the folding is then still
        // kLowerCase.
        return;
    }
    if (mode.EqualsNoCase(u"LOWER"))
        m_caseFolding = kLowerCase;
    else if (mode.EqualsNoCase(u"UPPER"))
        m_caseFolding = kUpperCase;
    else if (mode.EqualsNoCase(u"MIXED"))
        m_caseFolding = kMixedCase;
    else
        LogMessage(TString(u"VectorWiseConnection::DetectCaseFolding: Unknown case folding mode '") + mode + u"'");
}

TString VectorWiseConnection::MangleIdentifier(const TString &identifier) const
{
    // Folding comes last so that it covers what the base's mangling produced: Sales_2 becomes
    // sales_2 under kLowerCase, SALES_2 under kUpperCase, and stays unchanged under kMixedCase.
    TString mangled = ConnectorConnection::MangleIdentifier(identifier);
    if (m_caseFolding == kLowerCase)
        mangled.MakeLower();
    else if (m_caseFolding == kUpperCase)
        mangled.MakeUpper();
    return mangled;
}

DataValue VectorWiseConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    // Without a protocol there is nothing to dereference below, so the caller gets an error value
    // of the requested type instead of an exception.
    if (!GetProtocol())
        return DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, type);
    return VectorWiseProtocol::GetServerVariable(*GetProtocol(), name, type);
}

void VectorWiseConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    // Survives only when the read throws; a special value replaces it with an empty name. Both end
    // as the binary collation, since only unicode_french is mapped to another one.
    TString name(u"udefault");
    try {
        const DataValue value = GetServerVariable(TString(u"ucollation"), DT_STRING);
        name = value.IsSpecial() ? TString() : value.GetString();
        LogMessage(TString(u"Server collation \"") + name + u"\" detected.");
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(u"VectorWiseConnection::LoadMetadata: Unable to discover collation."));
    }
    // The 2.0 dialect inherits this mapping unchanged, so the older singleton gives the same
    // answer for both.
    collation = VectorWiseDialect::Singleton()->GetCollationFromName(name);
}
