/*
 * Connects to Aster nCluster over ODBC: it picks an installed driver, builds the connect string,
 * opens the link and chooses the SQL dialect from the server version. Driver choice goes through
 * LocateDriver, which matches installed names against the table in Family() and skips the one
 * version the attributes mark as incompatible. That attribute carries the state between attempts:
 * after a refusal, NewProtocolWithRetry writes the refused version into its own copy of the
 * attributes, so the builder run by the next attempt lands on another driver. The connection class
 * adds server variables, the collation and the permitted customizations.
 */
#include "connectors/aster/AsterNClusterConnection.h"

#include "connectors/aster/AsterNClusterDialect.h"
#include "connectors/frame/DriverMatchers.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

namespace {

// Ties a driver name prefix to the version assumed for it. The search compares these versions, not
// ones reported by the driver.
struct FamilyEntry
{
    const char16_t *prefix;
    // A reference, so whatever an entry is built from must outlive the static table.
    const VersionNumber &version;
};

// Built on the first call, not at load, so the constants it refers to need not be initialised
// before this file's statics.
const std::vector<FamilyEntry> &Family()
{
    static const std::vector<FamilyEntry> family{
        {AsterNClusterConstants::sDriverName, AsterNClusterConstants::verDriver},
        {AsterNClusterConstants::s46DriverName, AsterNClusterConstants::ver460Driver},
        {AsterNClusterConstants::s51DriverName, AsterNClusterConstants::ver510Driver},
        {AsterNClusterConstants::s621DriverName, AsterNClusterConstants::ver621Driver}};
    return family;
}

} // namespace

// The base starts with the older dialect because no server version is known yet;
// GetDialectForServer answers once there is one.
AsterNClusterConnection::AsterNClusterConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, AsterNClusterDialect::Singleton(), AsterNClusterConstants::valueClassAttr,
          {{11, true}, {26, false}, {27, false}, {14, false}, {60, false}, {28, true}, {34, true}, {45, false},
              {52, true}, {53, true}, {63, true}, {66, true}, {67, true}, {73, true}, {77, false}, {78, false},
              {79, false}, {367, true}, {368, false}})
{ }

RefCntPtr<DataConnection> AsterNClusterConnection::CloneImpl() const
{
    return new AsterNClusterConnection(*this);
}

const BaseDialect *AsterNClusterConnection::GetDialectForVersion(const VersionNumber &version)
{
    // The bound is inclusive: the 4.6 release itself already gets the 4.6 dialect.
    if (version >= AsterNClusterConstants::sVer460Release)
        return AsterNCluster46Dialect::Singleton();
    return AsterNClusterDialect::Singleton();
}

AttributeMap AsterNClusterConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrNativeODBCProtocol});
}

void AsterNClusterConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // Assignment replaces whatever the caller's set held; nothing is merged.
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

void AsterNClusterConnection::SetAllowableCustomizations()
{
    ConnectorConnection::SetAllowableCustomizations();
    // 14 and 26 are both off in the constructor's table; listing them here makes them open to
    // customization.
    AddCustomizableCapability(14);
    AddCustomizableCapability(26);
    AddAllowableCustomizationName(TString(ODBCConstants::attrODBCConnectStringExtras));
}

DataValue AsterNClusterConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    // One identifier whatever the name holds.
    TString quoted = name;
    // Doubling keeps an embedded quote inside the identifier: a"b is sent as SHOW "a""b".
    quoted.replace(u"\"", u"\"\"");
    MetadataRecord column(MetadataRecordClass::Column, name, 0, type);
    column.SetOrdinal(0);
    column.SetCollation(GetUnknownCollation());
    const RefCntPtr<TupleSource> rows =
        GetProtocol()->RunQuery(RawQuery(TString(u"SHOW \"") + quoted + u"\"", false, false, false, true), {column});
    // The answer if the query gives no row set or an empty one; otherwise the first column of the
    // first row replaces it, and further rows are not read.
    DataValue value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, type);
    if (rows && rows->HasMoreTuples())
        value = rows->NextTuple()->GetDataValue(0);
    LogMessage(TLog::Information, TString(u"server variable \"") + name + u"\" = " + DataValueFormatter::Format(value));
    return value;
}

// Needs no query, so the protocol argument is ignored: the collation is binary whatever the server
// reports.
void AsterNClusterConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = GetBinaryCollation();
}

AsterNClusterODBCProtocol::AsterNClusterODBCProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &ConnectingDSBuilder)
{
    UsePlainDestructor();
    // The driver's own answer: without it every driver read as 0.0.0, below 4.6.
    LoadVersionDetails();
    // Must follow LoadVersionDetails, which supplies the string parsed here.
    const VersionNumber driverVersion(GetDriverVersionString(), u'.', u'-');
    SetCapabilities({{211, true}});
    // Tests the driver's version, not the server's, so a 4.6 server reached through an older
    // driver still gets this capability.
    if (driverVersion < AsterNClusterConstants::ver460Driver)
        SetCapability(214, true);
    LogConnection();
}

RefCntPtr<IProtocol> AsterNClusterODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    // The second refusal is the caller's: its message names the mismatch.
    return NewProtocolWithRetry(attributes, {&Create, u"AsterNClusterODBCProtocol::NewProtocol", TLog::Warning, true});
}

RefCntPtr<IProtocol> AsterNClusterODBCProtocol::Create(const AttributeMap &attributes)
{
    return new AsterNClusterODBCProtocol(attributes);
}

RefCntPtr<IProtocol> AsterNClusterODBCProtocol::NewProtocolWithRetry(const AttributeMap &attributes, const Retry &retry)
{
    constexpr int kAttempts = 2;
    // The caller's map stays untouched; the exclusion and charset written below live only in this
    // copy.
    AttributeMap working = attributes;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            LogMessage(retry.retryLineSeverity,
                TFormatString(u"%1: Connection attempt failed, %2 retries remaining")
                    .arg(retry.functionName)
                    .arg(TString::number(kAttempts - attempt)));
        }
        try {
            return retry.create(working);
        } catch (const DataSourceException &failure) {
            const bool last = attempt + 1 >= kAttempts;
            // A bare throw passes on the original exception. The type is tested as well as the
            // text, so a mismatch message under another failure type is not retried.
            if (failure.GetType() != DataSourceExceptionTypes::kConnectFailure ||
                !IsVersionMismatchError(failure.GetConcatenatedMessages()) || (last && retry.rethrowLastMismatch))
                throw;
            if (last)
                break;
            VersionNumber failedVersion;
            // Repeats the search the builder made, with the same exclusion, to learn which version
            // was just refused. It must run before the exclusion in the copy is overwritten.
            LocateDriver(failedVersion, ReadExcludedVersion(working));
            // No other driver to try: the server's refusal is the reason.
            VersionNumber otherVersion;
            if (LocateDriver(otherVersion, failedVersion).first.empty())
                throw;
            // Pins the refused driver's charset for the next attempt. The builder fills in a
            // charset only when it is empty, so without this the replacement driver's own default
            // would apply.
            TString &charset = working[AsterNClusterConstants::attrExpectedCharset];
            if (charset.empty())
                charset = GetDriverCharset(failedVersion);
            LogMessage(TLog::Information,
                TFormatString(u"%1: Trying to connect again by excluding driver [%2]")
                    .arg(retry.functionName)
                    .arg(failedVersion.GetAsString()));
            // Read back through ReadExcludedVersion by the next attempt's builder. There is room
            // for one version only, so a new refusal replaces an earlier one.
            working[AsterNClusterConstants::attrIncompatibleDriver] = failedVersion.GetAsString();
        }
    }
    // Reached only after a second mismatch with rethrowLastMismatch off; callers that turn it off
    // must handle a null protocol.
    return RefCntPtr<IProtocol>();
}

VersionNumber AsterNClusterODBCProtocol::ReadExcludedVersion(const AttributeMap &attributes)
{
    return VersionNumber(LookupString(attributes, AsterNClusterConstants::attrIncompatibleDriver), u'.', u'-');
}

// Sets the version only when a driver is found, so the caller must pass in one that already means
// "none".
TString AsterNClusterODBCProtocol::ScanDrivers(
    const std::set<TString> &names, VersionNumber &version, const VersionNumber &excluded)
{
    // A default version is how a missing attribute reads, and it means that nothing is excluded.
    const bool excluding = excluded != VersionNumber();
    TString best;
    for (const TString &name : names) {
        const FamilyEntry *entry = nullptr;
        for (const FamilyEntry &candidate : Family()) {
            // The first matching prefix decides, so the order of Family() matters wherever one
            // prefix begins another.
            if (name.startsWith(candidate.prefix)) {
                entry = &candidate;
                break;
            }
        }
        if (!entry || (excluding && entry->version == excluded))
            continue;
        // The comparison is strict: of two names with the same version, the one earlier in the
        // set's order stays.
        if (best.empty() || entry->version > version) {
            best = TString(u"{") + name + u"}";
            version = entry->version;
        }
    }
    return best;
}

// Bitness 0 is the 32-bit list and 1 the 64-bit one. When both can run, a 32-bit driver wins if it
// is preferred or if no 64-bit one is found, even when the other list holds a newer version.
std::pair<TString, DriverBitness> AsterNClusterODBCProtocol::LocateDriver(
    VersionNumber &version, const VersionNumber &excluded)
{
    // Clears any value the caller left, so that finding no driver gives 0.0.0.
    version = VersionNumber();
    if (Protocol::CanRunOtherBitnessDrivers()) {
        VersionNumber version32;
        const TString name32 = ScanDrivers(ODBCProtocol::EnumerateDrivers(DriverBitness(0)), version32, excluded);
        if (!name32.empty() && ProtocolBase::Prefer32BitDrivers()) {
            version = version32;
            return {name32, DriverBitness(0)};
        }
        VersionNumber version64;
        const TString name64 = ScanDrivers(ODBCProtocol::EnumerateDrivers(DriverBitness(1)), version64, excluded);
        if (name64.empty() && !name32.empty()) {
            version = version32;
            return {name32, DriverBitness(0)};
        }
        version = version64;
        return {name64, DriverBitness(1)};
    }
    return {ScanDrivers(ODBCProtocol::EnumerateDrivers(DriverBitness(1)), version, excluded), DriverBitness(1)};
}

// Only the verDriver entry has a default charset; for other versions the empty result leaves the
// attribute empty.
TString AsterNClusterODBCProtocol::GetDriverCharset(const VersionNumber &driverVersion)
{
    return driverVersion == AsterNClusterConstants::verDriver ? TString(AsterNClusterConstants::valueCharsetUTF8)
                                                              : TString();
}

// Recognises a refusal by its wording alone, so a server that phrases it differently gets no
// retry. Either text is enough.
bool AsterNClusterODBCProtocol::IsVersionMismatchError(const TString &message)
{
    return message.contains(u"Version mismatch detected between nCluster server and this client") ||
        message.contains(u"\"max_identifier_length\" is not supported");
}

// Tolerates a missing driver: the parts are then built with an empty driver name and version
// 0.0.0, where ConnectingDSBuilder raises an error.
void AsterNClusterODBCProtocol::AsterNClusterDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    VersionNumber version;
    const TString driver = LocateDriver(version, ReadExcludedVersion(attributes)).first;
    BuildAsterNCluster(attributes, parts, driver, version);
}

void AsterNClusterODBCProtocol::BuildAsterNCluster(
    AttributeMap &attributes, std::vector<TString> &parts, const TString &driver, const VersionNumber &version)
{
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort,
            AsterNClusterConstants::attrExpectedCharset, DataConnectionAttrs::attrNativeODBCProtocol});
    // These references write the defaults into the caller's attributes, so they remain there after
    // the build. The port default must be in place before SetFromAttribute reads it.
    TString &charset = attributes[AsterNClusterConstants::attrExpectedCharset];
    if (charset.empty())
        charset = GetDriverCharset(version);
    TString &port = attributes[DataConnectionAttrs::attrPort];
    if (port.empty())
        port = AsterNClusterConstants::valueDefaultPort;
    // Tied to this one driver version by equality; newer family drivers do not get the two
    // settings.
    if (version == AsterNClusterConstants::verDriver) {
        builder.Set(TString(u"BOOLSASCHAR"), TString(u"0"));
        builder.Set(TString(u"LFCONVERSION"), TString(u"0"));
    }
    builder.SetDriver(driver);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_DATABASE, DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_SERVER, DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    builder.Build(parts);
}

void AsterNClusterODBCProtocol::ConnectingDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    VersionNumber version;
    const TString driver = LocateDriver(version, ReadExcludedVersion(attributes)).first;
    // Checked before building, so a missing driver is reported as such and not as a failed
    // connect.
    DriverMatchers::RequireInstalledDriver(
        driver, TString(u"Aster nCluster"), LookupString(attributes, DataConnectionAttrs::attrClass));
    BuildAsterNCluster(attributes, parts, driver, version);
}

void AsterNClusterODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // Uses the tolerant builder, so the lack of an installed driver is not made an error here.
    ProviderCallbacks::NormalizeConnectionInfo<&AsterNClusterDSBuilder>(attributes);
}

DriverBitness AsterNClusterODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    VersionNumber version;
    // The same search and exclusion as the builders, so the bitness belongs to the driver they
    // would name.
    return LocateDriver(version, ReadExcludedVersion(attributes)).second;
}

// Lists the whole family, installed or not, and ignores the attributes.
std::set<DataConnectionDiagnostics::DriverDetails> AsterNClusterODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    std::set<DataConnectionDiagnostics::DriverDetails> drivers;
    for (const FamilyEntry &entry : Family())
        drivers.insert({entry.version, TString(entry.prefix), 2});
    return drivers;
}
