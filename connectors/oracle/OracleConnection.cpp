/*
 * Adapts the generic connector connection to Oracle. The constructor declares a starting set of
 * capabilities and the base dialect; once a server is connected, RunConnectSteps corrects the
 * version-dependent ones and probes others. Dialects are chosen by server version, and the
 * customisation methods decide which capabilities and fetch settings may be overridden and which
 * are written back. Capabilities are plain numbers throughout, so the tables here must agree with
 * one another.
 */
#include "connectors/oracle/OracleConnection.h"

#include "connectors/oracle/OCIProtocol.h"
#include "connectors/oracle/OracleDialect.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/corsys/TFormatString.h"

namespace {

constexpr int kCapabilityRecursiveQueries = 79;
constexpr int kCapabilityFrom9i = 354;
// The capabilities whose customisations the connection writes back, in order.
constexpr int kPopulatedCustomizations[] = {14, 69, 26};
// The first three are also written back by PopulateCustomizations; 310, 312 and 313 can be
// customised but are not written back there.
constexpr int kConnectionCustomizableCapabilities[] = {14, 69, 26, 310, 312, 313};
// The character-set form of text in the database character set.
constexpr int32_t kImplicitCharset = 1;

// DUAL has a single row, so the probe costs little more than the round trip.
constexpr const char16_t *kStaleLinkProbe = u"SELECT 1 FROM DUAL";
constexpr const char16_t *kSelectIntoProbe = u"(SELECT COUNT(*) AS COL FROM DUAL) CHECKTEMP";

} // namespace

// Entries 79 (on) and 354 (off) are only starting values: RunConnectSteps sets both again from the
// server's version.
OracleConnection::OracleConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, OracleDialect::Singleton(), OracleConstants::valueClassAttr,
          {{26, true}, {27, true}, {14, true}, {28, true}, {12, true}, {33, false}, {34, true}, {45, true}, {47, false},
              {52, true}, {63, true}, {66, true}, {73, true}, {77, true}, {78, true}, {79, true}, {58, true},
              {76, true}, {88, false}, {90, false}, {92, false}, {354, false}, {344, true}, {17, false}, {5, true}})
{
    // With the flag off, 334 and 336 are not touched here, whereas 374 below is set either way, to
    // the flag's value.
    if (FeatureFlags::Get().IsOn(FeatureIds::kOracleCapabilities334And336))
        ApplyCapabilities(*this, {{334, true}, {336, true}});
    ApplyCapabilities(*this,
        {{18, true}, {367, true}, {368, false}, {374, FeatureFlags::Get().IsOn(FeatureIds::kPostgreSQLCapability374)},
            {15, true}});
    UseInsertVariant(InsertVariant::ThroughProtocolInserter);
}

RefCntPtr<DataConnection> OracleConnection::CloneImpl() const
{
    return new OracleConnection(*this);
}

// The 10.2 test has to come first: a version passing both tests would otherwise get
// Oracle10Dialect. Versions passing neither fall back to the base Oracle dialect.
const BaseDialect *OracleConnection::GetDialectForVersion(const VersionNumber &version)
{
    if (version >= OracleConstants::sVersion102)
        return Oracle102Dialect::Singleton();
    if (version > OracleConstants::sVersion10g)
        return Oracle10Dialect::Singleton();
    return OracleDialect::Singleton();
}

ProtocolRef OracleConnection::ConnectImpl(bool reconnect)
{
    // Outside the frame's sequence: a failure of the stale-link probe is not a connect failure.
    CloseStaleConnection(TString(kStaleLinkProbe));
    return ConnectorConnection::ConnectImpl(reconnect);
}

TString OracleConnection::FormatConnectLine() const
{
    return u"Connected to Oracle version (" + GetServerVersionString() + u")";
}

// Needs a connected server, since the steps depend on its version. A protocol that is not a
// ProtocolBase skips the dialect step and goes through the rest.
void OracleConnection::RunConnectSteps(const ProtocolRef &protocol)
{
    // The protocol writes its catalogue and isolation statements in the connection's dialect.
    if (auto *base = dynamic_cast<ProtocolBase *>(protocol.GetPtr()))
        base->SetBaseDialect(GetDialect());
    const VersionNumber version = GetServerVersion();
    // Overrides the constructor's value. A server at sVersion9i but below sVersion10g ends with 79
    // off and, after the last step, 354 on.
    SetCapability(kCapabilityRecursiveQueries, version >= OracleConstants::sVersion10g);
    CheckSelectIntoCapability({}, TString(kSelectIntoProbe));
    CheckCreateTempTableCapability();
    PrepareRelation();
    SetCapability(kCapabilityFrom9i, version >= OracleConstants::sVersion9i);
}

DataValue OracleConnection::GetServerTime() const
{
    return ComputeServerTime(u"DUAL");
}

// Replaces the caller's set instead of adding to it, so names already in it are lost.
void OracleConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = OCIProtocol::GetAllowableCustomizationNames();
}

void OracleConnection::PopulateCustomizations()
{
    const DataSourceCapabilityNames *capabilityNames = DataSourceCapabilityNames::Singleton();
    for (int capability : kPopulatedCustomizations) {
        // Only capabilities that were customised and have a name are written, so defaults do not
        // turn into explicit settings.
        if (!IsCapabilityCustomized(capability) || !capabilityNames->HasName(capability))
            continue;
        // Records the value in effect: if 14 was customised and is on, its name maps to the yes
        // value.
        GetCustomizations()[capabilityNames->GetName(capability)] =
            HasCapability(capability) ? DataConnectionAttrs::valueYesAttr : DataConnectionAttrs::valueNoAttr;
    }
}

void OracleConnection::SetAllowableCustomizations()
{
    // The base class goes first; the Oracle capabilities and the two chunk-size names are then
    // added to it.
    ConnectorConnection::SetAllowableCustomizations();
    for (int capability : kConnectionCustomizableCapabilities)
        AddCustomizableCapability(capability);
    AddAllowableCustomizationName(TString(OracleConstants::fetchRowChunkSize));
    AddAllowableCustomizationName(TString(OracleConstants::exportRowChunkSize));
}

// True only when the left side has the implicit form and the right does not: forms 1 and 2 give
// true, while 1 and 1, 2 and 1, or 2 and 2 give false. The field name plays no part.
bool OracleConnection::PreferRightCollation(const Collation &left, const Collation &right, const FieldName &) const
{
    return left.GetCharsetID() == kImplicitCharset && right.GetCharsetID() != kImplicitCharset;
}
