#include "platform/cordata/OdbcServerCursor.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcErrorMap.h"
#include "platform/cordata/OdbcStatement.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <atomic>
#include <memory>

namespace {

bool IsIdentifierChar(char16_t ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
        ch == u'$' || ch >= 0x80;
}

// Reads the text as PostgreSQL's lexer splits it, far enough to find statement ends: quoted text
// and names, dollar quotes, comments. Positions past the end read as NUL.
class QueryScanner
{
public:
    explicit QueryScanner(const TString &text) : m_text(text) { }

    std::size_t Position() const { return m_position; }
    bool AtEnd() const { return m_position >= m_text.size(); }
    char16_t At(std::size_t offset = 0) const
    {
        return m_position + offset < m_text.size() ? m_text[m_position + offset] : u'\0';
    }

    // Skips blanks and comments; false when a comment does not close.
    bool SkipBlanks()
    {
        for (;;) {
            if (AtEnd())
                return true;
            const char16_t ch = At();
            if (ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\f' || ch == u'\v') {
                ++m_position;
            } else if (ch == u'-' && At(1) == u'-') {
                while (!AtEnd() && At() != u'\n')
                    ++m_position;
            } else if (ch == u'/' && At(1) == u'*') {
                if (!SkipBlockComment())
                    return false;
            } else {
                return true;
            }
        }
    }

    // The letters from here on, consumed.
    TString Word()
    {
        const std::size_t start = m_position;
        while (!AtEnd() && IsIdentifierChar(At()))
            ++m_position;
        return m_text.mid(start, m_position - start);
    }

    // Moves to the first ';' outside quotes and comments, or the end; false when a quote or
    // comment does not close.
    bool SkipToStatementEnd()
    {
        while (!AtEnd()) {
            const char16_t ch = At();
            if (ch == u';')
                return true;
            bool closed = true;
            if (ch == u'\'') {
                // E'...' takes backslash escapes: the E stands alone, not at the end of a name.
                const bool escapes = m_position > 0 &&
                    (m_text[m_position - 1] == u'E' || m_text[m_position - 1] == u'e') &&
                    (m_position < 2 || !IsIdentifierChar(m_text[m_position - 2]));
                closed = SkipQuoted(u'\'', escapes);
            } else if (ch == u'"') {
                closed = SkipQuoted(u'"', false);
            } else if (ch == u'$' && (m_position == 0 || !IsIdentifierChar(m_text[m_position - 1]))) {
                closed = SkipDollarQuoted();
            } else if ((ch == u'-' && At(1) == u'-') || (ch == u'/' && At(1) == u'*')) {
                closed = SkipBlanks();
            } else {
                ++m_position;
            }
            if (!closed)
                return false;
        }
        return true;
    }

    void Advance() { ++m_position; }

private:
    bool SkipBlockComment()
    {
        int depth = 0;
        while (!AtEnd()) {
            if (At() == u'/' && At(1) == u'*') {
                ++depth;
                m_position += 2;
            } else if (At() == u'*' && At(1) == u'/') {
                m_position += 2;
                if (--depth == 0)
                    return true;
            } else {
                ++m_position;
            }
        }
        return false;
    }

    bool SkipQuoted(char16_t quote, bool backslashEscapes)
    {
        ++m_position;
        while (!AtEnd()) {
            const char16_t ch = At();
            if (backslashEscapes && ch == u'\\') {
                m_position += 2;
            } else if (ch == quote) {
                ++m_position;
                // A doubled quote stays inside.
                if (At() != quote)
                    return true;
                ++m_position;
            } else {
                ++m_position;
            }
        }
        return false;
    }

    // $tag$ ... $tag$; a '$' that opens no tag (a parameter, $1) is passed over.
    bool SkipDollarQuoted()
    {
        std::size_t end = m_position + 1;
        while (end < m_text.size() && IsIdentifierChar(m_text[end]) && m_text[end] != u'$')
            ++end;
        const bool tagged = end < m_text.size() && m_text[end] == u'$' &&
            (end == m_position + 1 || !(m_text[m_position + 1] >= u'0' && m_text[m_position + 1] <= u'9'));
        if (!tagged) {
            ++m_position;
            return true;
        }
        const TString tag = m_text.mid(m_position, end + 1 - m_position);
        const std::size_t close = m_text.find(tag, end + 1);
        if (close == TString::npos)
            return false;
        m_position = close + tag.size();
        return true;
    }

    const TString &m_text;
    std::size_t m_position = 0;
};

constexpr const char16_t *kCursorStarts[] = {u"SELECT", u"WITH", u"VALUES", u"TABLE"};

std::atomic<unsigned long long> g_cursorNumber{0};

// Runs one statement of the cursor's own on a statement of its own: not cancellable, so that the
// transaction ends although the query was cancelled.
void RunOwnStatement(OdbcConnection &connection, const TString &text)
{
    OdbcStatement statement(RefCntPtr<OdbcConnection>(&connection), false);
    statement.ExecuteDirect(text);
}

class CursorBatches : public OdbcResultBatches
{
public:
    CursorBatches(OdbcConnection &connection, TString name, std::size_t batchRows)
        : m_connection(&connection), m_name(std::move(name)), m_batchRows(batchRows)
    { }
    ~CursorBatches() override { End(); }

    // "BEGIN;" when the link's first cursor opens.
    TString Begin()
    {
        m_joined = true;
        return m_connection->JoinCursorTransaction() ? TString(u"BEGIN;") : TString();
    }
    TString FetchText() const
    {
        return TString(u"FETCH FORWARD ") + TString::number(static_cast<unsigned long long>(m_batchRows)) + u" FROM " +
            m_name;
    }
    const TString &Name() const { return m_name; }

    std::size_t BatchRows() const override { return m_batchRows; }
    void RunNext(OdbcStatement &statement) override { statement.ExecuteDirect(FetchText()); }
    void End(OdbcStatement &) noexcept override { End(); }

    // The last cursor of the link commits (after a failure, the server's COMMIT rolls back); one
    // that others outlive closes itself.
    void End() noexcept
    {
        if (!m_joined)
            return;
        m_joined = false;
        const bool last = m_connection->LeaveCursorTransaction();
        try {
            RunOwnStatement(*m_connection, last ? TString(u"COMMIT") : TString(u"CLOSE ") + m_name);
        } catch (const CorvaneException &failure) {
            // A link that failed cannot end the transaction; the server ends it with the session.
            LogMessage(
                TLog::Information, TString(u"Ending the server cursor failed: ") + failure.GetConcatenatedMessages());
        } catch (...) {
            LogMessage(TLog::Information, TString(u"Ending the server cursor failed."));
        }
    }

private:
    RefCntPtr<OdbcConnection> m_connection;
    const TString m_name;
    const std::size_t m_batchRows;
    bool m_joined = false;
};

bool CursorRefused(const DataSourceException &failure)
{
    const TString state = failure.GetAttribute(OdbcErrorMap::kAttrSqlState);
    return state == u"0A000" || state == u"42601";
}

} // namespace

std::optional<std::size_t> OdbcServerCursor::QueryEnd(const TString &text)
{
    QueryScanner scanner(text);
    for (;;) {
        if (!scanner.SkipBlanks())
            return std::nullopt;
        if (scanner.At() != u'(')
            break;
        scanner.Advance();
    }
    const TString first = scanner.Word();
    bool starts = false;
    for (const char16_t *word : kCursorStarts)
        starts = starts || first.EqualsNoCase(word);
    if (!starts || !scanner.SkipToStatementEnd())
        return std::nullopt;
    const std::size_t end = scanner.Position();
    while (!scanner.AtEnd()) {
        if (scanner.At() == u';')
            scanner.Advance();
        else if (!scanner.SkipBlanks() || (!scanner.AtEnd() && scanner.At() != u';'))
            return std::nullopt;
    }
    return end;
}

RefCntPtr<OdbcTupleSource> OdbcServerCursor::Execute(
    OdbcConnection &connection, const TString &query, const OdbcQueryOptions &options, std::size_t batchRows)
{
    const std::optional<std::size_t> end = QueryEnd(query);
    if (!end || batchRows == 0 || !connection.IsAutoCommit())
        return connection.Execute(query, options);
    auto batches = std::make_unique<CursorBatches>(
        connection, TString(u"cor_cursor_") + TString::number(++g_cursorNumber), batchRows);
    // The query's own text ends its line: a comment on its last line would take what follows.
    const TString text = batches->Begin() + u"DECLARE " + batches->Name() + u" NO SCROLL CURSOR FOR " +
        query.left(*end) + u"\n;" + batches->FetchText();
    auto statement = std::make_unique<OdbcStatement>(RefCntPtr<OdbcConnection>(&connection), options.cancellable);
    try {
        statement->ExecuteDirect(text);
        // BEGIN and DECLARE give no columns.
        while (statement->ColumnCount() == 0) {
            if (!statement->MoreResults()) {
                statement->Close();
                return nullptr;
            }
        }
    } catch (const DataSourceException &failure) {
        statement->Close();
        batches->End();
        if (!CursorRefused(failure))
            throw;
        return connection.Execute(query, options);
    } catch (...) {
        statement->Close();
        batches->End();
        throw;
    }
    return RefCntPtr<OdbcTupleSource>(new OdbcTupleSource(std::move(statement), options.blockRows, std::move(batches)));
}
