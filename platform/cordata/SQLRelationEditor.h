#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <set>

class SQLConnection;
class SQLRelation;

// Edits the relation of an SQL connection, as the relation views do: names for its tables.
class SQLRelationEditor
{
public:
    explicit SQLRelationEditor(RefCntPtr<SQLConnection> connection);
    ~SQLRelationEditor();

    const RefCntPtr<SQLConnection> &GetConnection() const { return m_connection; }
    // The relation the connection reads; null when it reads none.
    RefCntPtr<SQLRelation> GetRelation() const;
    void SetRelation(RefCntPtr<SQLRelation> relation);
    // The base with the suffix, else with the first count from 2 that makes it free ("Orders 2"):
    // no name taken, ignoring case, since the extract's tables are named by the aliases.
    TString GenerateAlias(const TString &base, const TString &suffix, const std::set<TString> &taken) const;

private:
    RefCntPtr<SQLConnection> m_connection;
};
