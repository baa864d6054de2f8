#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/SQLRelation.h"

#include <map>

class SQLDialect;
class TupleSource;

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

    // The server's identifier quote; a space when it has none (names are then used only when they
    // need no quoting).
    virtual TString GetIdentifierQuote() const;
    // The name quoted for the server: the connection's dialect's quoting, else the identifier quote's,
    // the quote doubled inside; never spliced as it stands.
    TString QuoteIdentifier(const TString &name) const;
    // Every row of a table of the connected connection, streamed (SELECT * of its quoted name).
    virtual RefCntPtr<TupleSource> ReadTable(const QualifiedName &table);
    // Every row of a query written in the connection's SQL.
    virtual RefCntPtr<TupleSource> ReadQuery(const TString &sql);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;

private:
    // A dialect of the identifier quote alone, for connections without a dialect of their own.
    SQLDialect QuotingDialect() const;

    const SQLDialect *m_dialect;
    bool m_dialectCustomized;
    RefCntPtr<SQLRelation> m_relation;
    RelationNames m_relationNames;
};
