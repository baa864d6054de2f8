#pragma once

#include "platform/corcore/InitOnce.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/TReadWriteLock.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corquery/QueryTuples.h"
#include "platform/corsys/CorvaneException.h"

#include <boost/any.hpp>

#include <set>
#include <unordered_map>
#include <unordered_set>

// The bookkeeping both temporary-table states share, whatever form a definition takes (query
// function or logical operator). Definitions holds that form: its Definition pointer type,
// FindTables (the names a definition refers to; it may refuse a definition by throwing), Clone,
// and MakeCacheKey (its columns and rows, to find an equal definition stored earlier).
template<typename Definitions>
class TempTableStore
{
public:
    using Definition = typename Definitions::Definition;

    // Defines or redefines a table of the session and returns the stored definition, possibly an
    // equal one stored earlier. A definition that FindTables refuses changes nothing.
    Definition AddTempTable(Definition definition, const TString &sessionId, const QualifiedName &tableName);
    // Empty when the session has no such table.
    Definition GetTempTable(const TString &sessionId, const QualifiedName &tableName);
    void RemoveTempTable(const TString &sessionId, const QualifiedName &tableName);
    void RemoveSession(const TString &sessionId);

    // The session's bookkeeping: a session is listed only while it has a table.
    std::size_t GetSessionTableCount(const TString &sessionId);
    bool HasSession(const TString &sessionId);

protected:
    TempTableStore() = default;
    ~TempTableStore() = default;

private:
    static QualifiedName MakeKey(const TString &sessionId, const QualifiedName &tableName);
    Definition FindEquivalentEntry(const Definition &definition, const TString &sessionId);

    TReadWriteLock m_lock{0};
    std::unordered_map<QualifiedName, std::set<QualifiedName>> m_tableRefMap;
    std::unordered_map<QualifiedName, Definition> m_entries;
    std::unordered_map<TString, std::unordered_set<QualifiedName>> m_sessionTables;
};

template<typename Definitions>
QualifiedName TempTableStore<Definitions>::MakeKey(const TString &sessionId, const QualifiedName &tableName)
{
    QualifiedName key = tableName;
    key.PushRoot(sessionId);
    return key;
}

template<typename Definitions>
typename TempTableStore<Definitions>::Definition TempTableStore<Definitions>::AddTempTable(
    Definition definition, const TString &sessionId, const QualifiedName &tableName)
{
    TReadWriteLock::WriteLock lock(m_lock);
    // The finder runs before anything is stored: a refused definition leaves the state as it was,
    // where storing first left an entry without its table set.
    Definitions::FindTables(definition);

    const QualifiedName key = MakeKey(sessionId, tableName);
    const bool isNew = m_entries.erase(key) == 0;
    m_tableRefMap.erase(key);

    Definition entry = FindEquivalentEntry(definition, sessionId);
    if (!entry)
        entry = Definitions::Clone(definition);
    m_entries[key] = entry;
    m_tableRefMap[key] = Definitions::FindTables(entry);
    if (isNew)
        m_sessionTables[sessionId].insert(key);
    return entry;
}

template<typename Definitions>
typename TempTableStore<Definitions>::Definition TempTableStore<Definitions>::FindEquivalentEntry(
    const Definition &definition, const TString &sessionId)
{
    const RemoteSetCacheKey probe = Definitions::MakeCacheKey(definition);
    const QualifiedName defaultRelation =
        QualifiedName::ParseUnquoted(TString(RelationQueryFunction::defaultRelationName));
    // Several keys may share one definition: each is compared once.
    std::unordered_set<const void *> examined;
    for (const auto &[key, stored] : m_entries) {
        if (!examined.insert(stored.get()).second)
            continue;
        if (!probe.IsEqual(Definitions::MakeCacheKey(stored)))
            continue;
        const auto tableRef = m_tableRefMap.find(key);
        COR_CHECK(tableRef != m_tableRefMap.end());
        bool qualifies = true;
        for (const QualifiedName &name : tableRef->second) {
            if (name == defaultRelation)
                continue;
            if (m_entries.count(MakeKey(sessionId, name)) == 0) {
                qualifies = false;
                break;
            }
        }
        if (qualifies)
            return stored;
    }
    return Definition();
}

template<typename Definitions>
typename TempTableStore<Definitions>::Definition TempTableStore<Definitions>::GetTempTable(
    const TString &sessionId, const QualifiedName &tableName)
{
    TReadWriteLock::ReadLock lock(m_lock);
    const auto found = m_entries.find(MakeKey(sessionId, tableName));
    return found == m_entries.end() ? Definition() : found->second;
}

template<typename Definitions>
void TempTableStore<Definitions>::RemoveTempTable(const TString &sessionId, const QualifiedName &tableName)
{
    TReadWriteLock::WriteLock lock(m_lock);
    const QualifiedName key = MakeKey(sessionId, tableName);
    m_entries.erase(key);
    m_tableRefMap.erase(key);
    const auto session = m_sessionTables.find(sessionId);
    if (session == m_sessionTables.end())
        return;
    session->second.erase(key);
    if (session->second.empty())
        m_sessionTables.erase(session);
}

template<typename Definitions>
void TempTableStore<Definitions>::RemoveSession(const TString &sessionId)
{
    TReadWriteLock::WriteLock lock(m_lock);
    const auto session = m_sessionTables.find(sessionId);
    if (session == m_sessionTables.end())
        return;
    for (const QualifiedName &key : session->second) {
        m_entries.erase(key);
        m_tableRefMap.erase(key);
    }
    m_sessionTables.erase(session);
}

template<typename Definitions>
std::size_t TempTableStore<Definitions>::GetSessionTableCount(const TString &sessionId)
{
    TReadWriteLock::ReadLock lock(m_lock);
    const auto session = m_sessionTables.find(sessionId);
    return session == m_sessionTables.end() ? 0 : session->second.size();
}

template<typename Definitions>
bool TempTableStore<Definitions>::HasSession(const TString &sessionId)
{
    TReadWriteLock::ReadLock lock(m_lock);
    return m_sessionTables.count(sessionId) != 0;
}

// The one state of its kind per process: made on first use, kept (never destroyed) to the end.
template<typename State>
State *GetProcessWideState(void **slot)
{
    if (void *state = InitOnceLoad(slot))
        return static_cast<State *>(state);
    InitOnce(
        slot, [](void *) { return new boost::any(RefCntPtr<State>(new State())); }, nullptr,
        [](boost::any *holder) -> void * { return boost::any_cast<RefCntPtr<State>>(*holder).get(); });
    return static_cast<State *>(InitOnceLoad(slot));
}
