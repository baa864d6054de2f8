/*
 * Forwards IProtocol calls to one wrapped protocol, nearly all of them while holding a single
 * critical section, so that calls from several threads reach it one after another. A typical
 * method makes a scoped guard, calls the method of the same name on m_inner and returns its
 * answer; the guard lets go at the end of the scope, also when the wrapped call throws. The lock
 * lasts for one call only, so steps that belong together need coordination by the callers.
 */
#include "platform/cordata/SynchronizedProtocol.h"

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/CorvaneException.h"

SynchronizedProtocol::SynchronizedProtocol(RefCntPtr<IProtocol> inner) : m_inner(std::move(inner))
{
    // The check reads the member because the parameter has already been moved from. The forwarding
    // methods dereference m_inner without testing it, so a null protocol must be stopped here.
    COR_CHECK(m_inner);
}

// Takes no lock, so the last reference must not go while another thread is still inside a call.
SynchronizedProtocol::~SynchronizedProtocol() = default;

void SynchronizedProtocol::InitSession()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::InitSession");
    m_inner->InitSession();
}

const BaseDialect *SynchronizedProtocol::GetBaseDialect()
{
    // The lock covers the lookup only; the caller uses the returned pointer after it has been
    // released.
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetBaseDialect");
    return m_inner->GetBaseDialect();
}

VersionNumber SynchronizedProtocol::GetServerVersionNumber()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetServerVersionNumber");
    return m_inner->GetServerVersionNumber();
}

// The list is filled under the lock but belongs to the caller. Two threads must not pass the same
// vector, since the lock has ended by the time either of them reads the names.
void SynchronizedProtocol::EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::EnumerateDatabases");
    m_inner->EnumerateDatabases(attributes, names);
}

void SynchronizedProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::EnumerateSchemas");
    m_inner->EnumerateSchemas(attributes, names);
}

std::int64_t SynchronizedProtocol::CountSchemas(const AttributeMap &attributes)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::CountSchemas");
    return m_inner->CountSchemas(attributes);
}

RefCntPtr<TupleSource> SynchronizedProtocol::EnumerateTables(const AttributeMap &attributes)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::EnumerateTables");
    return m_inner->EnumerateTables(attributes);
}

void SynchronizedProtocol::EnumerateStoredProcColumns(
    const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::EnumerateStoredProcColumns");
    m_inner->EnumerateStoredProcColumns(attributes, procedure, records);
}

void SynchronizedProtocol::EnumerateLinkedServers(const AttributeMap &attributes, std::vector<TString> &names)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::EnumerateLinkedServers");
    m_inner->EnumerateLinkedServers(attributes, names);
}

std::int64_t SynchronizedProtocol::CountTables(const AttributeMap &attributes)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::CountTables");
    return m_inner->CountTables(attributes);
}

void SynchronizedProtocol::ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::ReadForeignKeys");
    m_inner->ReadForeignKeys(attributes, records);
}

Collation SynchronizedProtocol::GetCollation()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetCollation");
    return m_inner->GetCollation();
}

RefCntPtr<TupleSource> SynchronizedProtocol::ExtendedQuery(const AttributeMap &arguments)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::ExtendedQuery");
    return m_inner->ExtendedQuery(arguments);
}

// CreateTable and MakeDataInserter each take the lock on their own, so another thread's DropTable
// can come between them.
bool SynchronizedProtocol::CreateTable(
    const QualifiedName &name, const std::vector<MetadataRecord> &columns, const TString &definition)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::CreateTable");
    return m_inner->CreateTable(name, columns, definition);
}

bool SynchronizedProtocol::DropTable(const QualifiedName &name)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::DropTable");
    return m_inner->DropTable(name);
}

RefCntPtr<TupleSink> SynchronizedProtocol::MakeDataInserter(
    const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::MakeDataInserter");
    // The rows are moved on, so this wrapper keeps no reference to them. Whatever the wrapped
    // protocol reads from them during this call is read under the lock.
    return m_inner->MakeDataInserter(name, columns, std::move(rows));
}

DataValue SynchronizedProtocol::GetLastModifiedDateTime()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetLastModifiedDateTime");
    return m_inner->GetLastModifiedDateTime();
}

// Unlike Cancel this waits for the lock, so a thread that asks while a query call is running gets
// its answer only once that call has ended. Ask before starting the query if the answer is to
// decide on a Cancel.
bool SynchronizedProtocol::CanCancelQueries()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::CanCancelQueries");
    return m_inner->CanCancelQueries();
}

int SynchronizedProtocol::GetCancelType()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetCancelType");
    return m_inner->GetCancelType();
}

void SynchronizedProtocol::EstablishIsolationLevel()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::EstablishIsolationLevel");
    m_inner->EstablishIsolationLevel();
}

void SynchronizedProtocol::SetAllowableCustomizations()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::SetAllowableCustomizations");
    m_inner->SetAllowableCustomizations();
}

void SynchronizedProtocol::ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::ReadMetadataImpl");
    m_inner->ReadMetadataImpl(query, records);
}

void SynchronizedProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::ReadMetadataImpl");
    m_inner->ReadMetadataImpl(attributes, records);
}

// The lock spans the whole of the wrapped call, so a slow query makes the other locked methods
// wait, even simple ones such as IsConnected.
RefCntPtr<TupleSource> SynchronizedProtocol::RunQueryImpl(
    const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::RunQueryImpl");
    return m_inner->RunQueryImpl(query, columns);
}

void SynchronizedProtocol::EstablishInitialSQL()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::EstablishInitialSQL");
    m_inner->EstablishInitialSQL();
}

void SynchronizedProtocol::ReadStatistics(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::ReadStatistics");
    m_inner->ReadStatistics(attributes, records);
}

void SynchronizedProtocol::SetIsolationLevelViaSQL(int level)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::SetIsolationLevelViaSQL");
    m_inner->SetIsolationLevelViaSQL(level);
}

// Const methods lock as well, since another thread may be changing the wrapped protocol. The flag
// is passed explicitly, so a default of the wrapped method plays no part.
AttributeMap SynchronizedProtocol::GetConnectionInfo(bool includeSecrets) const
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetConnectionInfo");
    return m_inner->GetConnectionInfo(includeSecrets);
}

TString SynchronizedProtocol::GetConnectionAttribute(const TString &name) const
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetConnectionAttribute");
    return m_inner->GetConnectionAttribute(name);
}

std::uint32_t SynchronizedProtocol::GetProtocolId() const
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetProtocolId");
    return m_inner->GetProtocolId();
}

void SynchronizedProtocol::SetProtocolId(std::uint32_t id)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::SetProtocolId");
    m_inner->SetProtocolId(id);
}

// The answer is a snapshot: another thread may call SetDisconnected between this return and the
// caller's next step, so true does not promise that the next call finds an open connection.
bool SynchronizedProtocol::IsConnected() const
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::IsConnected");
    return m_inner->IsConnected();
}

void SynchronizedProtocol::SetDisconnected(bool disconnected)
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::SetDisconnected");
    m_inner->SetDisconnected(disconnected);
}

// Runs at the same time as whatever call holds the lock, so the wrapped Cancel must itself cope
// with being entered from a second thread, and with coming just before that call starts or just
// after it ends.
bool SynchronizedProtocol::Cancel()
{
    // Not under the lock: it interrupts an operation that holds it.
    return m_inner->Cancel();
}

std::set<int> SynchronizedProtocol::GetAllowableCustomizations() const
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetAllowableCustomizations");
    return m_inner->GetAllowableCustomizations();
}

TString SynchronizedProtocol::GetServerVersionString()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::GetServerVersionString");
    return m_inner->GetServerVersionString();
}

// The lock covers the start of the transaction, not its length. If thread A begins and thread B
// calls RunQueryImpl before A commits, B's query reaches the same wrapped protocol while A's
// transaction is open; threads that share the protocol must agree among themselves who is using
// it.
void SynchronizedProtocol::BeginTransaction()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::BeginTransaction");
    m_inner->BeginTransaction();
}

void SynchronizedProtocol::CommitTransaction()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::CommitTransaction");
    m_inner->CommitTransaction();
}

void SynchronizedProtocol::RollbackTransaction()
{
    AutoSynchronize guard(m_cs, "SynchronizedProtocol::RollbackTransaction");
    m_inner->RollbackTransaction();
}

bool SynchronizedProtocol::LogsItsOwnQueryTexts() const
{
    // A property of the wrapped class, fixed for its life: no need to wait for a running call.
    return m_inner->LogsItsOwnQueryTexts();
}
