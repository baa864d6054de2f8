/*
 * Implements a data source as a root connection, its leaves, a relation of its own and an ordered
 * field list with an index by name. With one connection, root and leaf are the same object; a
 * federated root is built over the leaves and holds the relation, so the relation accessors branch
 * on the root's dynamic type. AttachConnection keeps root and leaves in step, and AddColumn does
 * the same for field list and index. A QueryContext pairs the data source with a connection for
 * one query.
 */
#include "platform/cordata/DataSource.h"

#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>

namespace {

constexpr const char16_t *kRoleMeasure = u"measure";
constexpr const char16_t *kRoleDimension = u"dimension";

// Derives the remote type from the local type alone, so a field read from a 32-bit integer column
// is reported as DBTYPE_I8 once its local type is DT_INTEGER. A type without a case gives
// DBTYPE_EMPTY.
int32_t RemoteTypeOf(DataType type)
{
    switch (type) {
    case DT_INTEGER:
        return OLEDBType::DBTYPE_I8;
    case DT_REAL:
        return OLEDBType::DBTYPE_R8;
    case DT_STRING:
        return OLEDBType::DBTYPE_WSTR;
    case DT_DATETIME:
        return OLEDBType::DBTYPE_DBTIMESTAMP;
    case DT_BOOLEAN:
        return OLEDBType::DBTYPE_BOOL;
    case DT_DATE:
        return OLEDBType::DBTYPE_DBDATE;
    default:
        return OLEDBType::DBTYPE_EMPTY;
    }
}

AttributeMap DocumentAttributes(const DataConnection &connection)
{
    return DataConnectionFormatter::DocumentAttributes(connection);
}

// Null both for a connection that is not SQL and for a SQL connection without a relation;
// SameRelation takes two nulls as equal.
RefCntPtr<SQLRelation> RelationOf(const DataConnection &connection)
{
    const auto *sqlConnection = dynamic_cast<const SQLConnection *>(&connection);
    return sqlConnection ? sqlConnection->GetRelation() : RefCntPtr<SQLRelation>();
}

// Compares two relation trees by content, not by pointer: first what all relations share, then
// what belongs to the kind of the left one. If the right one is of another kind, its cast gives
// null and the result is false.
bool SameRelation(const RefCntPtr<SQLRelation> &left, const RefCntPtr<SQLRelation> &right)
{
    if (!left || !right)
        return !left && !right;
    if (left->GetConnectionName() != right->GetConnectionName() || left->GetAttributes() != right->GetAttributes() ||
        left->GetColumns() != right->GetColumns())
        return false;
    if (const auto *table = dynamic_cast<const SQLTableRelation *>(left.get())) {
        const auto *otherTable = dynamic_cast<const SQLTableRelation *>(right.get());
        return otherTable && table->GetName() == otherTable->GetName() &&
            table->GetTableName() == otherTable->GetTableName() &&
            table->GetColumnAttributes() == otherTable->GetColumnAttributes();
    }
    if (const auto *query = dynamic_cast<const SQLSubqueryRelation *>(left.get())) {
        const auto *otherQuery = dynamic_cast<const SQLSubqueryRelation *>(right.get());
        return otherQuery && query->GetSQL() == otherQuery->GetSQL();
    }
    const auto *join = dynamic_cast<const SQLJoinRelation *>(left.get());
    const auto *otherJoin = dynamic_cast<const SQLJoinRelation *>(right.get());
    if (!join || !otherJoin || join->GetJoinType() != otherJoin->GetJoinType() ||
        join->GetChildren().size() != otherJoin->GetChildren().size())
        return false;
    // The sizes were found equal above, so the index is valid on both sides. Children are compared
    // by position: a join of A and B differs from a join of B and A.
    for (std::size_t childIndex = 0; childIndex < join->GetChildren().size(); ++childIndex) {
        if (!SameRelation(join->GetChildren()[childIndex], otherJoin->GetChildren()[childIndex]))
            return false;
    }
    return true;
}

} // namespace

// The connection is copied into both arguments, not moved into one: arguments are evaluated in no
// fixed order, so a move could leave the leaf list holding null.
DataSource::DataSource(const TString &name, RefCntPtr<DataConnection> connection)
    : DataSource(name, connection, {connection})
{ }

DataSource::DataSource(
    const TString &name, RefCntPtr<DataConnection> root, std::vector<RefCntPtr<DataConnection>> leaves)
    : m_name(name), m_root(std::move(root)), m_leaves(std::move(leaves))
{
    COR_CHECK(m_root);
}

RefCntPtr<DataSource> DataSource::MakeFederated(const TString &name, std::vector<RefCntPtr<DataConnection>> leaves)
{
    // The root has to be made before the leaves are moved into the data source on the next line.
    RefCntPtr<DataConnection> root(new FederatedSQLConnection(leaves));
    return new DataSource(name, root, std::move(leaves));
}

RefCntPtr<DataSource> DataSource::Clone() const
{
    RefCntPtr<DataSource> copy;
    if (const auto *federated = dynamic_cast<const FederatedSQLConnection *>(m_root.get())) {
        RefCntPtr<DataConnection> root = federated->Clone();
        // The leaves are taken from the cloned root, not cloned again, so that the copy's leaf
        // list and its root refer to the same connections. With separate copies, a change made
        // through ForEachLeafConnection would not reach the connections the root queries.
        std::vector<RefCntPtr<DataConnection>> leaves = static_cast<FederatedSQLConnection &>(*root).GetLeaves();
        copy = new DataSource(m_name, std::move(root), std::move(leaves));
    } else {
        copy = new DataSource(m_name, m_root->Clone());
    }
    copy->m_caption = m_caption;
    copy->m_relation = m_relation ? RelationCloner().Clone(m_relation) : m_relation;
    copy->m_modified = m_modified;
    copy->m_activeExtract = m_activeExtract;
    // Going through AddColumn rebuilds the copy's index along with its list. Names are unique in
    // the list, so each field keeps its position.
    for (const RefCntPtr<Column> &column : m_columns)
        copy->AddColumn(column->CloneAs(column->GetName()));
    copy->m_filters = m_filters;
    return copy;
}

void DataSource::AttachConnection(RefCntPtr<DataConnection> connection)
{
    COR_CHECK(connection);
    auto *federated = dynamic_cast<FederatedSQLConnection *>(m_root.get());
    // A single connection is replaced whatever its name; the match by name below is for federated
    // leaves.
    if (!federated) {
        m_root = connection;
        m_leaves = {std::move(connection)};
        return;
    }
    const auto leaf = std::find_if(m_leaves.begin(), m_leaves.end(),
        [&connection](const RefCntPtr<DataConnection> &held) { return held->GetName() == connection->GetName(); });
    COR_CHECK(leaf != m_leaves.end());
    *leaf = std::move(connection);
    // The leaf is swapped in the list first, because the new root is built from that list.
    RefCntPtr<FederatedSQLConnection> root(new FederatedSQLConnection(m_leaves));
    root->SetRelation(federated->GetRelation());
    root->SetRelationNames(federated->GetRelationNames());
    // The old root may be destroyed by this assignment, so its relation and relation names are
    // read before it. Query contexts made earlier hold their own reference and stay with the old
    // root.
    m_root = std::move(root);
}

bool DataSource::IsFederated() const
{
    return dynamic_cast<const FederatedSQLConnection *>(m_root.get()) != nullptr;
}

void DataSource::ForEachLeafConnection(const std::function<void(DataConnection &)> &action)
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        action(*leaf);
}

void DataSource::ForEachLeafConnection(const std::function<void(const DataConnection &)> &action) const
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        action(*leaf);
}

RefCntPtr<DataConnection> DataSource::FindLeafConnection(const TString &name) const
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves) {
        if (leaf->GetName() == name)
            return leaf;
    }
    return nullptr;
}

// Does not look at the relation a single SQL connection holds, so this can be null where
// GetEffectiveRelation finds one.
const RefCntPtr<SQLRelation> &DataSource::GetRelation() const
{
    if (const auto *federated = dynamic_cast<const FederatedSQLConnection *>(m_root.get()))
        return federated->GetRelation();
    return m_relation;
}

void DataSource::SetRelation(RefCntPtr<SQLRelation> relation)
{
    if (auto *federated = dynamic_cast<FederatedSQLConnection *>(m_root.get())) {
        federated->SetRelation(std::move(relation));
        return;
    }
    m_relation = std::move(relation);
}

RefCntPtr<SQLRelation> DataSource::GetEffectiveRelation() const
{
    // The connection's relation wins when both it and the data source have one.
    if (const auto *sqlRoot = dynamic_cast<const SQLConnection *>(m_root.get()); sqlRoot && sqlRoot->GetRelation())
        return sqlRoot->GetRelation();
    return m_relation;
}

RefCntPtr<QueryContext> DataSource::GetQueryContext() const
{
    // The context takes a counted reference to this object, so the data source must itself be held
    // by a RefCntPtr. The connection is the root itself, not a copy; QueryContext::Clone gives a
    // query its own.
    return new QueryContext(RefCntPtr<const DataSource>(this), m_root);
}

bool DataSource::IsHierarchical() const
{
    const BaseDialect *dialect = m_root->GetBaseDialect();
    // When the connection has no dialect to offer, the class's registered one is asked for with a
    // default server version and no driver version. A class without a dialect leaves null here,
    // and the cast below then gives false.
    if (!dialect)
        dialect = DataConnectionImpls::GetDialect(m_root->GetConnectionAttributes(), VersionNumber(), nullptr);
    return dynamic_cast<const MDXDialect *>(dialect) != nullptr;
}

RefCntPtr<Column> DataSource::GetColumn(const FieldName &name) const
{
    const auto found = m_columnIndex.find(name);
    return found == m_columnIndex.end() ? RefCntPtr<Column>() : m_columns[found->second];
}

void DataSource::AddColumn(RefCntPtr<Column> column)
{
    COR_CHECK(column);
    // The size before the insertion is the position the new field will take. With two fields
    // present, a third new name gets index 2 and is appended; adding the first name again leaves
    // its index at 0 and replaces slot 0. Nothing in this class removes a field, so stored
    // positions stay valid.
    const auto [found, added] = m_columnIndex.emplace(column->GetName(), m_columns.size());
    if (added)
        m_columns.push_back(std::move(column));
    else
        m_columns[found->second] = std::move(column);
}

void DataSource::InterpretMetadata(const MetadataRecord &record)
{
    FieldName name(record.GetLocalName());
    // A record without a local name is known by its remote name.
    if (name.IsEmpty())
        name = FieldName::ParseUnquoted(record.GetRemoteName());
    RefCntPtr<Column> column(new Column(name, record.GetLocalType(), kColumnClassDatabase));
    // Caption and collation are set only when the record has them, so that a missing one is not
    // stored as an empty one.
    if (record.HasServerCaption())
        column->SetServerCaption(record.GetServerCaption());
    if (record.HasCollation())
        column->SetCollation(record.GetCollation());
    // Only the Measure class makes a measure; a record of another class becomes a dimension.
    column->SetRole(TString(record.GetClass() == MetadataRecordClass::Measure ? kRoleMeasure : kRoleDimension));
    column->SetHidden(record.IsHidden());
    AddColumn(std::move(column));
}

MetadataRecord DataSource::GetMetadataFromColumn(const DataConnection &connection, const Column &column) const
{
    const MetadataRecordClass recordClass =
        column.GetRole() == kRoleMeasure ? MetadataRecordClass::Measure : MetadataRecordClass::Column;
    // The remote name is the last part of the field name, which may differ from the server's own
    // column name. The full name goes into the local name, which InterpretMetadata prefers when it
    // reads such a record.
    MetadataRecord record(
        recordClass, column.GetName().GetLeafValue(), RemoteTypeOf(column.GetDataType()), column.GetDataType());
    record.SetLocalName(column.GetName());
    if (column.HasServerCaption())
        record.SetServerCaption(column.GetServerCaption());
    if (column.HasCollation())
        record.SetCollation(column.GetCollation(false));
    record.SetHidden(column.IsHidden());
    // The family is the connection the field comes through: leaves of a federated source differ.
    record.SetFamilyName(connection.GetName());
    return record;
}

bool DataSource::HasSameDefinition(const DataSource &other) const
{
    // The cheap comparisons come first, and the equal sizes they establish let the loops below
    // index both data sources. Order counts for leaves, fields and filters: the same fields listed
    // differently make another definition.
    if (m_name != other.m_name || IsFederated() != other.IsFederated() || m_leaves.size() != other.m_leaves.size() ||
        m_columns.size() != other.m_columns.size() || m_activeExtract != other.m_activeExtract ||
        m_filters != other.m_filters)
        return false;
    if (DocumentAttributes(*m_root) != DocumentAttributes(*other.m_root))
        return false;
    for (std::size_t leafIndex = 0; leafIndex < m_leaves.size(); ++leafIndex) {
        if (DocumentAttributes(*m_leaves[leafIndex]) != DocumentAttributes(*other.m_leaves[leafIndex]) ||
            !SameRelation(RelationOf(*m_leaves[leafIndex]), RelationOf(*other.m_leaves[leafIndex])))
            return false;
    }
    if (!SameRelation(m_relation, other.m_relation))
        return false;
    for (std::size_t columnIndex = 0; columnIndex < m_columns.size(); ++columnIndex) {
        if (!m_columns[columnIndex]->IsSameAs(*other.m_columns[columnIndex]))
            return false;
    }
    return true;
}

QueryContext::QueryContext(RefCntPtr<const DataSource> dataSource, RefCntPtr<DataConnection> connection)
    : m_dataSource(std::move(dataSource)), m_connection(std::move(connection))
{
    // The accessors dereference both pointers without a test, so neither may be null.
    COR_CHECK(m_dataSource);
    COR_CHECK(m_connection);
}

RefCntPtr<QueryContext> QueryContext::Clone() const
{
    // The data source is shared, and GetRelation asks it rather than the connection, so the clone
    // reads the data source's relation and not one from its own connection copy.
    return new QueryContext(m_dataSource, m_connection->Clone());
}
