#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <map>

// Kinds of query as the protocols log and time them; 0 when the caller names none.
enum QueryCategory : int32_t {
    QC_UNSPECIFIED = 0,
    QC_METADATA = 1,
    QC_DATA = 2,
    QC_PROBE = 3,
};

// A query text handed to a protocol as it stands, with how it is to be run and the names it binds.
class RawQuery
{
public:
    using NameBindings = std::map<FieldName, TString>;
    using AliasTypes = std::map<FieldName, int32_t>;

    // isCommand: a statement without rows (the protocol returns no tuple source). isPrepared: run as
    // a prepared statement. isBatch: the text may hold several statements. isCancellable: a
    // cancel of the session may interrupt it.
    RawQuery(const TString &query, bool isCommand, bool isPrepared, bool isBatch, bool isCancellable,
        NameBindings nameBindings = {}, AliasTypes aliasTypes = {})
        : m_query(query)
        , m_isCommand(isCommand)
        , m_isPrepared(isPrepared)
        , m_isBatch(isBatch)
        , m_isCancellable(isCancellable)
        , m_nameBindings(std::move(nameBindings))
        , m_aliasTypes(std::move(aliasTypes))
    { }
    RawQuery(const TString &query, QueryCategory category, bool isCommand, bool isPrepared, bool isBatch,
        bool isCancellable, NameBindings nameBindings = {}, AliasTypes aliasTypes = {})
        : RawQuery(query, isCommand, isPrepared, isBatch, isCancellable, std::move(nameBindings), std::move(aliasTypes))
    {
        m_category = category;
    }

    const TString &GetQueryString() const { return m_query; }
    QueryCategory GetQueryCategory() const { return m_category; }
    bool IsCommand() const { return m_isCommand; }
    bool IsPrepared() const { return m_isPrepared; }
    bool IsBatch() const { return m_isBatch; }
    bool IsCancellable() const { return m_isCancellable; }
    // Field name to the name the query text uses for it.
    const NameBindings &GetNameBindings() const { return m_nameBindings; }
    const AliasTypes &GetAliasTypes() const { return m_aliasTypes; }

private:
    TString m_query;
    QueryCategory m_category = QC_UNSPECIFIED;
    bool m_isCommand;
    bool m_isPrepared;
    bool m_isBatch;
    bool m_isCancellable;
    NameBindings m_nameBindings;
    AliasTypes m_aliasTypes;
};
