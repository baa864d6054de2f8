/*
 * Connects to EXASolution over ODBC and picks the SQL dialect for the server. The connection
 * starts on the older dialect and passes its capability defaults to the base class;
 * GetDialectForVersion then chooses between the two dialect singletons by version. The protocol
 * connects inside its own constructor, with the string that EXASolutionDSBuilder assembles from
 * the attributes, and NormalizeConnectionInfo goes through the same builder. Two lists of
 * capability numbers say what a data source may override, one for the connection and one for the
 * protocol.
 */
#include "connectors/exasolution/EXASolutionConnection.h"

#include "connectors/exasolution/EXASolutionDialect.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCDSBuilder.h"

namespace {

// The capabilities a data source may customise (14 is listed twice, as it always was).
constexpr int kConnectionCustomizable[] = {14, 14, 149, 150, 157, 158, 159, 160, 161, 169, 164, 168, 213, 211, 214, 215,
    216, 220, 221, 222, 224, 225, 226, 227, 240, 45, 52, 53, 54, 135, 137, 58, 139, 141, 62, 64, 66, 69, 67, 73, 75,
    143, 144, 142, 76, 26, 27, 146, 147};
// Feeds both the set each protocol object holds and the static list of names, so the two stay in
// step. A capability that is to be customisable on the connection as well must also stand in the
// list above.
constexpr int kProtocolCustomizable[] = {149, 57, 62, 75, 76, 157, 158, 159, 160, 161, 169, 213, 211, 214, 215, 216,
    217, 218, 219, 220, 224, 225, 226, 227, 240, 150, 241};

} // namespace

// These defaults are kept apart from the map in the protocol's constructor, and a change in one
// does not reach the other: 243 and 244 are false here but true there, and 17, 52 and 63 appear
// only here.
EXASolutionConnection::EXASolutionConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, EXASolutionDialect::Singleton(), EXASolutionConstants::valueClassAttr,
          {{17, true}, {26, false}, {27, false}, {14, false}, {45, true}, {135, false}, {58, true}, {207, false},
              {216, false}, {215, false}, {219, false}, {220, false}, {211, false}, {213, false}, {157, false},
              {158, false}, {159, false}, {160, false}, {161, false}, {169, false}, {240, false}, {243, false},
              {244, false}, {245, false}, {248, false}, {224, false}, {225, false}, {226, false}, {227, false},
              {137, false}, {139, false}, {141, false}, {62, false}, {63, true}, {64, true}, {66, true}, {67, true},
              {52, true}, {54, true}, {53, true}, {143, true}, {144, false}, {142, false}, {75, true}, {73, true},
              {76, false}})
{
    UseTestSetRewriting({SQLRelationTestV1Filter::TableTest::PrefixedAsWrittenInSchema});
}

RefCntPtr<DataConnection> EXASolutionConnection::CloneImpl() const
{
    return new EXASolutionConnection(*this);
}

const BaseDialect *EXASolutionConnection::GetDialectForVersion(const VersionNumber &version)
{
    if (version >= EXASolutionConstants::sVersion5)
        return EXASolution5Dialect::Singleton();
    return EXASolutionDialect::Singleton();
}

void EXASolutionConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = EXASolutionProtocol::ListAllowableCustomizations();
}

void EXASolutionConnection::SetAllowableCustomizations()
{
    SQLConnection::SetAllowableCustomizations();
    for (int capability : kConnectionCustomizable)
        AddCustomizableCapability(capability);
}

// SELECT INTO is tried on a one-row subquery, so the probe needs no table to exist on the server.
void EXASolutionConnection::RunConnectSteps(const ProtocolRef &)
{
    // Only the capabilities the probes set are wanted here.
    CheckSelectIntoCapability({}, TString(u"(SELECT 1 AS COL) AS CHECKTEMP"));
    CheckCreateTempTableCapability();
}

void EXASolutionConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = GetBinaryCollation();
}

EXASolutionProtocol::EXASolutionProtocol(const AttributeMap &attributes)
{
    UsePlainDestructor();
    UseMetadataRewriting({TString(u"DBO_")});
    try {
        ConnectSelfBuilt(attributes, &EXASolutionDSBuilder,
            {{26, false}, {27, false}, {14, false}, {45, true}, {135, false}, {58, true}, {207, false}, {216, false},
                {215, false}, {219, false}, {220, false}, {211, false}, {213, false}, {157, false}, {158, false},
                {159, false}, {160, false}, {161, false}, {169, false}, {240, false}, {243, true}, {244, true},
                {245, false}, {248, false}, {150, true}, {224, false}, {225, false}, {226, false}, {227, false},
                {137, false}, {139, false}, {141, false}, {62, false}, {64, true}, {66, true}, {67, true}, {54, true},
                {53, true}, {143, true}, {144, false}, {142, false}, {75, true}, {73, true}, {76, false}, {241, true}});
    } catch (const DataSourceException &) {
        LogMessage(TLog::Information, TString(u"EXASolutionProtocol: Unable to connect to the datasource via ODBC."));
        // Lets go of the ODBC implementation before the exception leaves the constructor. The bare
        // throw passes on the same exception, so the caller sees the original error, and
        // LogConnection below runs only after a successful connect.
        SetImpl(RefCntPtr<ODBCProtocolImpl>());
        throw;
    }
    LogConnection();
}

void EXASolutionProtocol::SetAllowableCustomizations()
{
    ConnectorProtocol::SetAllowableCustomizations();
    // Adds to what the base class allows instead of replacing it.
    m_allowableCustomizations.insert(std::begin(kProtocolCustomizable), std::end(kProtocolCustomizable));
}

std::set<TString> EXASolutionProtocol::ListAllowableCustomizations()
{
    std::set<TString> names = SQLODBCProtocol::ListAllowableCustomizations();
    for (int capability : kProtocolCustomizable) {
        const TString name = DataSourceCapabilityNames::Singleton()->GetName(capability);
        // A number without a registered name is left out, as otherwise an empty string would be
        // offered as a customisation.
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

void EXASolutionProtocol::EXASolutionDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPort, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrSchema});
    // Braces let an ODBC driver name hold characters that would otherwise end the value, such as a
    // semicolon.
    builder.SetDriver(BraceDriverName(EXASolutionConstants::valueDriver));
    builder.SetFromAttribute(TString(u"EXAHOST"), DataConnectionAttrs::attrServer);
    // Without this test an unset schema would still be written, as an EXASCHEMA key with no value.
    if (!builder.Attribute(DataConnectionAttrs::attrSchema).empty())
        builder.SetFromAttribute(TString(u"EXASCHEMA"), DataConnectionAttrs::attrSchema);
    builder.SetFromAttribute(TString(u"EXAPORT"), DataConnectionAttrs::attrPort);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    builder.Build(parts);
}

void EXASolutionProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&EXASolutionDSBuilder>(attributes);
}

DriverBitness EXASolutionProtocol::DetectDriverBitness(const AttributeMap &)
{
    // Only the second member of the matched pair, the bitness, is wanted. The attributes are
    // ignored because the driver name does not depend on them.
    return ODBCProtocol::MatchDriverForBitness<EXASolutionProtocol>(TString(EXASolutionConstants::valueDriver)).second;
}
