// Where a query's one statement ends, and which texts a server cursor can hold.
#include "platform/cordata/OdbcServerCursor.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each text goes through QueryEnd, and the expected end counts UTF-16 code units: the place of the
// first semicolon outside quotes and comments, or the text's whole length when there is none. In
// the third text the semicolon stands at index 15, so the blank at 14 still belongs to the query.
// A trailing comment without a semicolon after the query belongs to it too, as in the case that
// ends at 16.
TEST(OdbcServerCursorQueryEnd, FindsTheOneQuerysEndPastQuotesAndComments)
{
    struct Case
    {
        const char16_t *text;
        std::optional<std::size_t> end;
    };
    const Case cases[] = {
        {u"SELECT 1", 8},
        {u"select 1;", 8},
        {u"  (VALUES (1)) ; ;  -- done\n", 15},
        {u"/* a /* nested */ one */ WITH x AS (SELECT 1) SELECT * FROM x", 61},
        {u"TABLE t", 7},
        {u"SELECT ';' AS a", 15},
        {u"SELECT 'it''s;' AS a", 20},
        {u"SELECT E'\\';' AS a", 18},
        {u"SELECT \"a;\"\"b\" FROM t", 21},
        {u"SELECT $$;$$, $tag$ $$; $tag$", 29},
        {u"SELECT a$b FROM t WHERE x = $1", 30},
        {u"SELECT 1 -- ; \n", 15},
        {u"SELECT 1 /* ; */", 16},
        // Another statement, another kind, or an open quote or comment: no cursor.
        {u"SELECT 1; SELECT 2", std::nullopt},
        {u"SELECT 1; /* x */ DELETE FROM t", std::nullopt},
        {u"INSERT INTO t SELECT 1", std::nullopt},
        {u"SHOW search_path", std::nullopt},
        {u"SELECTED", std::nullopt},
        {u"EXPLAIN SELECT 1", std::nullopt},
        {u"SELECT 'open", std::nullopt},
        {u"SELECT \"open", std::nullopt},
        {u"SELECT $q$ open", std::nullopt},
        {u"SELECT 1 /* open", std::nullopt},
        {u"SELECT E'\\'", std::nullopt},
        {u"", std::nullopt},
        {u"  ;", std::nullopt},
    };
    for (const Case &each : cases) {
        // The loop goes on after a failed expectation, so the trace has to name the text.
        SCOPED_TRACE(TString(each.text).toUtf8());
        EXPECT_EQ(OdbcServerCursor::QueryEnd(TString(each.text)), each.end);
    }
}

} // namespace
