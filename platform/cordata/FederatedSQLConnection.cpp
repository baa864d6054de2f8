/*
 * Presents a list of leaf connections as one connection: each call is passed to the leaves and
 * their answers are folded into one. Connecting tries the leaves in order, gathers their
 * DataSourceExceptions in FederatedLeafFailures and raises them after the last leaf. Only a
 * connect without failures goes on to build the combined dialect, from the first leaf's SQL
 * dialect and the dialects of the others, that function checks read later. Relations find their
 * leaf by connection name.
 */
#include "platform/cordata/FederatedSQLConnection.h"

#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int kMultipleErrors = 48;

AttributeMap FederatedAttributes()
{
    return AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(FederatedConstants::valueClassAttr)}};
}

// A leaf's SQL dialect: its SQL connection's, else its base dialect when that is one.
const SQLDialect *SQLDialectOf(const DataConnection &leaf)
{
    if (const auto *sql = dynamic_cast<const SQLConnection *>(&leaf); sql && sql->GetDialect())
        return sql->GetDialect();
    // dynamic_cast of a null base dialect is null as well, so a leaf without any dialect ends here
    // with null.
    return dynamic_cast<const SQLDialect *>(leaf.GetBaseDialect());
}

const BaseDialect *DialectOf(const DataConnection &leaf)
{
    const SQLDialect *sql = SQLDialectOf(leaf);
    return sql ? sql : leaf.GetBaseDialect();
}

} // namespace

FederatedSQLConnection::FederatedSQLConnection(std::vector<RefCntPtr<DataConnection>> leaves)
    : SQLConnection(FederatedAttributes(), nullptr, false), m_leaves(std::move(leaves))
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        COR_CHECK(leaf);
}

FederatedSQLConnection::~FederatedSQLConnection() = default;

void FederatedSQLConnection::Disconnect()
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        leaf->Disconnect();
}

bool FederatedSQLConnection::IsConnected() const
{
    // all_of is true for an empty list, so the emptiness test is what makes a federation without
    // leaves count as not connected.
    return !m_leaves.empty() &&
        std::all_of(m_leaves.begin(), m_leaves.end(),
            [](const RefCntPtr<DataConnection> &leaf) { return leaf->IsConnected(); });
}

void FederatedLeafFailures::AddCurrent(DataSourceException &failure, const TString &leafName)
{
    // The name is set before the exception is captured and cloned, so the rethrown failure and its
    // copy both carry it.
    if (failure.GetConnectionName().isEmpty())
        failure.SetConnectionName(leafName);
    // std::current_exception() is null outside a handler, so this must run inside the catch block.
    // Only the first failure is kept this way, as a single one is rethrown with its own type.
    if (!m_first)
        m_first = std::current_exception();
    m_copies.emplace_back(static_cast<DataSourceException *>(failure.Clone()));
}

void FederatedLeafFailures::RaiseIfAny() const
{
    if (m_copies.size() == 1)
        std::rethrow_exception(m_first);
    if (m_copies.size() > 1) {
        FederatedDataSourceException combined(
            TString(u"Several connections of the data source failed."), kMultipleErrors);
        for (const std::unique_ptr<DataSourceException> &failure : m_copies)
            combined.AddFailedConnectionException(*failure);
        throw combined;
    }
}

ProtocolRef FederatedSQLConnection::ConnectImpl(bool reconnect)
{
    FederatedLeafFailures failures;
    for (const RefCntPtr<DataConnection> &leaf : m_leaves) {
        try {
            leaf->Connect(reconnect);
        } catch (DataSourceException &failure) {
            failures.AddCurrent(failure, leaf->GetName());
        }
    }
    failures.RaiseIfAny();
    // Reached only when no leaf failed. The old dialect goes first, so a first leaf without an SQL
    // dialect leaves null here instead of the dialect of an earlier connect.
    m_functionCheckDialect.reset();
    if (const SQLDialect *primary = SQLDialectOf(*m_leaves.front())) {
        // A set of pointers: leaves that share one dialect object add it once.
        std::set<const BaseDialect *> secondaries;
        for (size_t leafIndex = 1; leafIndex < m_leaves.size(); ++leafIndex) {
            if (const BaseDialect *dialect = DialectOf(*m_leaves[leafIndex]))
                secondaries.insert(dialect);
        }
        m_functionCheckDialect = std::make_unique<FederatedSQLDialect>(primary, std::move(secondaries));
    }
    // The root reaches its data through the leaves' protocols; it holds none of its own.
    return ProtocolRef();
}

RefCntPtr<DataConnection> FederatedSQLConnection::CloneImpl() const
{
    std::vector<RefCntPtr<DataConnection>> leaves;
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        leaves.push_back(leaf->Clone());
    // The function-check dialect is not copied: the clone has none until it connects its own
    // leaves.
    RefCntPtr<FederatedSQLConnection> copy(new FederatedSQLConnection(std::move(leaves)));
    copy->SetRelation(RelationCloner().Clone(GetRelation()));
    copy->SetRelationNames(GetRelationNames());
    return copy;
}

const BaseDialect *FederatedSQLConnection::GetDialectForFunctionChecks() const
{
    return m_functionCheckDialect.get();
}

DataValue FederatedSQLConnection::GetLastModifiedDateTime() const
{
    std::optional<DataValue> latest;
    for (const RefCntPtr<DataConnection> &leaf : m_leaves) {
        if (!leaf->IsConnected() || !leaf->GetProtocol())
            continue;
        const DataValue modified = leaf->GetProtocol()->GetLastModifiedDateTime();
        if (modified.IsSpecial() || modified.GetDataType() != DT_DATETIME)
            continue;
        // With leaves reporting 10:00, NULL and 12:00, the NULL is skipped above and 12:00
        // replaces 10:00; on a tie the earlier leaf's value stays.
        if (!latest || modified.Compare(*latest) > 0)
            latest = modified;
    }
    return latest ? *latest : DataValue::MakeNull(DT_DATETIME);
}

const SQLConnection &FederatedSQLConnection::GetReadingConnection(const SQLRelation &relation) const
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves) {
        if (leaf->GetName() != relation.GetConnectionName())
            continue;
        const auto *sql = dynamic_cast<const SQLConnection *>(leaf.get());
        if (!sql)
            throw DataSourceException(TFormatString(u"The connection %1 reads no SQL relations.").arg(leaf->GetName()),
                DataSourceExceptionTypes::kGeneral);
        return *sql;
    }
    // Reached when no leaf has the relation's connection name; a leaf of that name that is no
    // SQLConnection was refused inside the loop.
    throw DataSourceException(TFormatString(u"The relation %1 names the connection \"%2\", which the data source "
                                            u"does not have.")
                                  .arg(relation.GetName())
                                  .arg(relation.GetConnectionName()),
        DataSourceExceptionTypes::kGeneral);
}

bool FederatedSQLConnection::AnyHaveCapability(int capability) const
{
    return std::any_of(m_leaves.begin(), m_leaves.end(),
        [capability](const RefCntPtr<DataConnection> &leaf) { return leaf->AnyHaveCapability(capability); });
}

bool FederatedSQLConnection::AllHaveCapability(int capability) const
{
    return !m_leaves.empty() &&
        std::all_of(m_leaves.begin(), m_leaves.end(),
            [capability](const RefCntPtr<DataConnection> &leaf) { return leaf->AllHaveCapability(capability); });
}
