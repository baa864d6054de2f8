/*
 * Adapts the DB2 connector to BigSQL by fixing one dialect, leaving out the platform check at
 * connect time and matching a different set of drivers. Table listing and metadata reading go
 * through the inherited code, with names upper-cased on the way in and the results filtered or
 * rewritten on the way out. The connection-string work is shared with DB2 through BuildDB2Family.
 */
#include "connectors/db2/BigSQLConnection.h"

#include "connectors/db2/BigSQLDialect.h"
#include "connectors/frame/DriverMatchers.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "platform/corcore/ICUUtils.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/TupleSource.h"

BigSQLConnection::BigSQLConnection(const AttributeMap &attributes) : DB2Connection(attributes)
{
    SetConnectionAttribute(DataConnectionAttrs::attrClass, BigSQLConstants::valueClassAttr);
    // The DB2 constructor has installed its own dialect by now, so both the active and the base
    // dialect have to be replaced.
    SetDialect(BigSQLDialect::Singleton(), ReplaceDialect);
    SetBaseDialect(BigSQLDialect::Singleton());
    UseTestSetRewriting({SQLRelationTestV1Filter::TableTest::PrefixedInSchema, TestSetRewriting::NotFoundLog::None,
        u"BigSQLConnection"});
}

RefCntPtr<DataConnection> BigSQLConnection::CloneImpl() const
{
    return new BigSQLConnection(*this);
}

const BaseDialect *BigSQLConnection::GetDialectForVersion(const VersionNumber &)
{
    return BigSQLDialect::Singleton();
}

void BigSQLConnection::RunConnectSteps(const ProtocolRef &)
{
    // The DB2 version of this step may switch to the z/OS dialect after DetectOS. Running the
    // probes alone keeps the BigSQL dialect in place.
    RunTempTableProbes();
}

BigSQLProtocol::BigSQLProtocol(const AttributeMap &attributes) : DB2ODBCProtocol(attributes)
{ }

RefCntPtr<TupleSource> BigSQLProtocol::EnumerateTables(const AttributeMap &attributes)
{
    // The caller's map is const, so the changes go into a copy. Without the table name the listing
    // is not narrowed to one table.
    AttributeMap copy = attributes;
    copy[DataConnectionAttrs::attrDatabase] =
        ICUUtils::StrToUpper(LookupString(attributes, DataConnectionAttrs::attrDatabase));
    copy.erase(DataConnectionAttrs::attrTablename);
    // Calls ConnectorProtocol directly, past the DB2 override and its SQL fallback. A null result
    // is accepted by the filter and gives an empty listing.
    return WithoutHiddenSchemas(ConnectorProtocol::EnumerateTables(copy));
}

void BigSQLProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    DB2ODBCProtocol::ReadMetadataImpl(attributes, records);
    // The pool may return null; the records then stay as the DB2 code read them.
    if (const RefCntPtr<SQLMetadataRewriter> rewriter = SQLMetadataRewriterPool::Get(*this, TString(), TString())) {
        rewriter->RewriteMetadata(
            ICUUtils::StrToUpper(LookupString(attributes, DataConnectionAttrs::attrTablename)), records);
    }
}

TString BigSQLProtocol::MatchDriver(std::set<TString> installed, TString)
{
    return DriverMatchers::MatchByPrefixes(installed, DriverMatchers::BigSQLDriverPrefixes());
}

void BigSQLProtocol::BigSQLDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    BuildDB2Family(attributes, parts,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort,
            DataConnectionAttrs::attrNativeODBCProtocol, DataConnectionAttrs::attrIsolationLevel},
        ODBCProtocol::MatchDriverForBitness<BigSQLProtocol>(TString()).first);
}

void BigSQLProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&BigSQLDSBuilder>(attributes);
}

DriverBitness BigSQLProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return ProviderCallbacks::DetectDriverBitness<BigSQLProtocol>(attributes);
}
