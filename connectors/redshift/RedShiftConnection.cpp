/*
 * Sets up a Redshift connection: fixed capabilities at construction, then driver checks and a
 * probe of the server once a protocol is there. The connect steps refuse an unsupported driver
 * first, note whether Amazon's driver is in use, and last find out whether temporary tables can be
 * created. The probe's answer is kept both on the connection and on the protocol, so a later check
 * on the same protocol reads it without running SQL. Dialect, collation and index answers are
 * fixed and ask the server nothing.
 */
#include "connectors/redshift/RedShiftConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/redshift/RedShiftDialect.h"
#include "connectors/redshift/RedShiftDriverResolver.h"
#include "connectors/redshift/RedShiftProtocol.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ColumnDefinition.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

constexpr int kTempTables = 14;
constexpr int kTempTablesSecond = 22;
constexpr int kAmazonDriverCapability = 205;
constexpr int kUnsupportedDriverText = 195975408;
constexpr int kConnectorNameText = 735624517;
constexpr int kInstallDriverText = 173353000;

ProtocolBase &ProtocolOf(const ProtocolRef &protocol)
{
    // The cast gives null for an empty reference as well as for a protocol of another class, so
    // the check must come before the dereference. The result is borrowed and lasts only as long as
    // the protocol object.
    auto *base = dynamic_cast<ProtocolBase *>(protocol.Get().get());
    COR_CHECK(base != nullptr);
    return *base;
}

} // namespace

// The feature flag is read once here, so switching it later does not change an existing
// connection. The value for kTempTables is only a start: the probe replaces it on connecting.
RedShiftConnection::RedShiftConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, RedShiftDialect::Singleton(), RedShiftConstants::valueClassAttr,
          {{11, true}, {26, true}, {27, true}, {14, true}, {22, false}, {134, true}, {28, true}, {33, false},
              {34, true}, {45, false}, {52, true}, {53, true}, {63, true}, {66, true}, {73, true}, {78, true},
              {79, true}, {135, false}, {371, true}, {76, true}, {367, true}, {368, false}, {58, true}, {54, false},
              {374, FeatureFlags::Get().IsOn(FeatureIds::kPostgreSQLCapability374)}})
{
    UseTestSetRewriting({SQLRelationTestV1Filter::TableTest::EveryTable, TestSetRewriting::NotFoundLog::AfterColon,
        u"RedShiftConnection"});
    UseInsertVariant(InsertVariant::Plain);
}

RefCntPtr<DataConnection> RedShiftConnection::CloneImpl() const
{
    return new RedShiftConnection(*this);
}

const BaseDialect *RedShiftConnection::GetDialectForVersion(const VersionNumber &)
{
    // The version is ignored; this is the same shared instance the constructor passes to its base.
    return RedShiftDialect::Singleton();
}

AttributeMap RedShiftConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes, {RedShiftConstants::attrSingleNode});
}

void RedShiftConnection::VerifyDriverSupported(const TString &driverName, const VersionNumber &driverVersion)
{
    if (RedShiftDriverResolver::IsSupportedDriver(driverName, driverVersion))
        return;
    TString message;
    // Without a text the message stays empty, but the exception is still thrown.
    if (!LookupTStr(kUnsupportedDriverText).empty()) {
        message = LookupTFmtStr(kUnsupportedDriverText)
                      .arg(RedShiftConstants::sMinimumPostgreSQLDriverVersion.GetNumbersAsString(u'.'))
                      .arg(LookupTStr(kConnectorNameText))
                      .arg(driverVersion.GetNumbersAsString(u'.'))
                      .arg(LookupTStr(kInstallDriverText));
    }
    LogMessage(TLog::Information, message);
    DataSourceException failure(message, 4);
    failure.SetType(2);
    throw failure;
}

void RedShiftConnection::RunConnectSteps(const ProtocolRef &protocol)
{
    ProtocolBase &base = ProtocolOf(protocol);
    // Goes first, so that an unsupported driver is refused before any capability is set or the
    // probe sends SQL.
    VerifyDriverSupported(
        RedShiftDriverResolver::GetDefaultDriverInformation().driverName, VersionNumber(base.GetDriverVersionString()));
    if (RedShiftDriverResolver::UsesAmazonDriver())
        base.SetCapability(kAmazonDriverCapability, true);
    CheckCreateTempTableCapability();
}

void RedShiftConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = RedShiftProtocol::ListAllowableCustomizations();
}

void RedShiftConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = GetBinaryCollation();
}

// The table is created inside a transaction that is rolled back, so it never outlives the probe.
void RedShiftConnection::CheckCreateTempTableCapability()
{
    // False until proven: the constructor set it to true, and a probe that fails must not leave
    // that value standing.
    SetCapability(kTempTables, false);
    ProtocolBase &protocol = ProtocolOf(GetProtocol());
    // An answer already on the protocol, true or false, is copied and the probe is skipped.
    if (const std::optional<bool> known = protocol.GetCapability(kTempTables)) {
        SetCapability(kTempTables, *known);
        return;
    }
    const QualifiedName table = GenerateTempTableName(TString(u"Connect"), false, nullptr);
    const TString tableKey = table.GetFullValue();
    // The name is registered before the first statement can create the table and removed at the
    // end, after success and after a handled failure alike.
    protocol.AddTempTable(tableKey);
    try {
        SQL::ColumnDefinition column = SQL::ColumnDefinition().WithType(DT_INTEGER, 3);
        column.name = TString(u"id");
        for (const TString &statement : RedShiftDialect::Singleton()->FormatTempTableCheck(table, {column}))
            protocol.ExecuteSQLImmediate(statement);
        // Reached only when every statement has run; the first one to throw skips the rest and
        // leaves the capability false.
        SetCapability(kTempTables, true);
    } catch (const CorvaneException &) {
        try {
            // A failure part way can leave the transaction open, and the session is still needed
            // afterwards, so it is closed here.
            protocol.ExecuteSQLImmediate(TString(u"ROLLBACK;"));
        } catch (const CorvaneException &) {
            // The probe's answer stands; a session without a transaction has nothing to roll back.
        }
    }
    // Failure is stored as well as success, so a refused probe is not repeated on this protocol.
    protocol.SetCapability(kTempTables, HasCapability(kTempTables));
    protocol.SetCapability(kTempTablesSecond, HasCapability(kTempTablesSecond));
    protocol.RemoveTempTable(tableKey);
}

// No index fields are reported for any table, here or in IndexTableImpl; an empty list is the
// normal answer and not an error.
std::vector<FieldName> RedShiftConnection::IndexTable(
    const QualifiedName &, const std::vector<MetadataRecord> &, const std::vector<FieldName> &)
{
    return {};
}

std::vector<FieldName> RedShiftConnection::IndexTableImpl(
    const QualifiedName &, const TString &, const std::vector<MetadataRecord> &, const std::vector<FieldName> &)
{
    return {};
}
