#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/SQLRelation.h"

#include <map>

class SQLDialect;

// A connection that reads relations with SQL: the dialect its queries are written in and the
// relation it reads.
class SQLConnection : public DataConnection
{
public:
    using RelationNames = std::map<QualifiedName, QualifiedName>;

    // How SetDialect treats a dialect a data source's customisations chose.
    enum DialectOverrideBehavior { KeepCustomizedDialect = 0, ReplaceDialect = 1 };

    // startDialect: the dialect until ConnectImpl knows the server; dialectCustomized: the data
    // source chose the dialect (KeepCustomizedDialect then keeps it).
    SQLConnection(const AttributeMap &attributes, const SQLDialect *startDialect, bool dialectCustomized);
    SQLConnection(const SQLConnection &other);

    const SQLDialect *GetDialect() const { return m_dialect; }
    void SetDialect(const SQLDialect *dialect, int behavior);

    const RefCntPtr<SQLRelation> &GetRelation() const { return m_relation; }
    virtual void SetRelation(RefCntPtr<SQLRelation> relation) { m_relation = std::move(relation); }
    const RelationNames &GetRelationNames() const { return m_relationNames; }
    virtual void SetRelationNames(RelationNames names) { m_relationNames = std::move(names); }

    // Adds the customisation names every SQL connection allows.
    void SetAllowableCustomizations() override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;

private:
    const SQLDialect *m_dialect;
    bool m_dialectCustomized;
    RefCntPtr<SQLRelation> m_relation;
    RelationNames m_relationNames;
};
