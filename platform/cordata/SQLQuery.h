#pragma once

#include "platform/cordatamodel/RawQuery.h"
#include "platform/corsys/TString.h"

#include <vector>

// A query formatted for one connection: its text (written by the connection's FormatQueryFunction)
// and how it is to be run and cached.
class SQLQuery
{
public:
    // queryCaching: the caching mode (QueryCachingEncodings), of which the two low bits count.
    explicit SQLQuery(TString text = TString(), int queryCaching = 0)
        : m_text(std::move(text)), m_queryCaching(queryCaching)
    { }

    const TString &GetQueryString() const { return m_text; }
    // isCommand: the text is a statement without rows.
    void SetQueryString(const TString &text, bool isCommand)
    {
        m_text = text;
        m_isCommand = isCommand;
    }
    bool IsCommand() const { return m_isCommand; }
    int GetQueryCaching() const { return m_queryCaching; }
    void SetQueryCaching(int queryCaching) { m_queryCaching = queryCaching; }
    // The query asks for rows of empty domains too.
    bool GetIncludeEmpty() const { return m_includeEmpty; }
    void SetIncludeEmpty(bool includeEmpty) { m_includeEmpty = includeEmpty; }

    // The text as a protocol runs it: a cancellable data query.
    RawQuery BuildRawQuery() const { return RawQuery(m_text, QC_DATA, m_isCommand, false, false, true); }

private:
    TString m_text;
    int m_queryCaching;
    bool m_isCommand = false;
    bool m_includeEmpty = false;
};

// A query text given as it stands (a temporary table's defining query), with the statements that
// must run before it.
class LiteralQuery
{
public:
    explicit LiteralQuery(TString text, std::vector<TString> preCommands = {})
        : m_text(std::move(text)), m_preCommands(std::move(preCommands))
    { }

    const TString &GetQueryString() const { return m_text; }
    const std::vector<TString> &GetPreCommands() const { return m_preCommands; }

private:
    TString m_text;
    std::vector<TString> m_preCommands;
};
