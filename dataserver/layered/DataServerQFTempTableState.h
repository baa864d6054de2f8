#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/TReadWriteLock.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corsys/RefCntObject.h"

#include <set>
#include <unordered_map>
#include <unordered_set>

// The temporary tables that data-server sessions defined as query functions: each is held as its
// tuples definition (the rows, and the top-0 query that says how they would be computed) rather
// than materialised. One per process, shared by every session; equal definitions are shared
// between sessions when every temporary table they refer to is defined alike in both.
class DataServerQFTempTableState : public RefCntObject
{
public:
    static DataServerQFTempTableState *GetInstance();

    // Defines or redefines a table of the session and returns the stored definition, possibly an
    // equal one stored earlier. A definition that cannot be compiled here (type 14) changes nothing.
    RefCntPtr<TuplesQueryFunction> AddTempTable(
        RefCntPtr<TuplesQueryFunction> definition, const TString &sessionId, const QualifiedName &tableName);
    // Null when the session has no such table.
    RefCntPtr<TuplesQueryFunction> GetTempTable(const TString &sessionId, const QualifiedName &tableName);
    void RemoveTempTable(const TString &sessionId, const QualifiedName &tableName);
    void RemoveSession(const TString &sessionId);

    // The session's bookkeeping: a session is listed only while it has a table.
    std::size_t GetSessionTableCount(const TString &sessionId);
    bool HasSession(const TString &sessionId);

    DataServerQFTempTableState() = default;

private:
    static QualifiedName MakeKey(const TString &sessionId, const QualifiedName &tableName);
    RefCntPtr<TuplesQueryFunction> FindEquivalentEntry(
        const RefCntPtr<TuplesQueryFunction> &definition, const TString &sessionId);

    TReadWriteLock m_lock{0};
    std::unordered_map<QualifiedName, std::set<QualifiedName>> m_tableRefMap;
    std::unordered_map<QualifiedName, RefCntPtr<TuplesQueryFunction>> m_entries;
    std::unordered_map<TString, std::unordered_set<QualifiedName>> m_sessionTables;
};
