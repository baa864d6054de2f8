#include "fuzz/FuzzTarget.h"

#include "platform/cordata/OdbcServerCursor.h"

#include <string>

// A query text as the session's cursor reads where its one statement ends: the end lies within
// the text, on its ';' or at its end; the text up to it is the same one query, and what the cursor
// writes after "\n;" is never taken into it.
COR_FUZZ_TARGET(server_cursor_query)
{
    const TString text = TString::fromUtf8(std::string(reinterpret_cast<const char *>(data), size));
    const std::optional<std::size_t> end = OdbcServerCursor::QueryEnd(text);
    if (!end)
        return;
    CorFuzz::Check(*end <= text.size(), "the end lies past the text");
    CorFuzz::Check(*end == text.size() || text[*end] == u';', "the end is neither a ';' nor the text's end");
    const TString query = text.left(*end);
    CorFuzz::Check(OdbcServerCursor::QueryEnd(query) == end, "the query alone ends elsewhere");
    CorFuzz::Check(OdbcServerCursor::QueryEnd(query + u"\n;") == *end + 1, "the query's end moved past \"\\n;\"");
    CorFuzz::Check(!OdbcServerCursor::QueryEnd(query + u"\n;FETCH FORWARD 1 FROM c"),
        "a statement after the query was taken into it");
}
