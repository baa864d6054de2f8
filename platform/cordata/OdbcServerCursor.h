#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstddef>
#include <optional>

class OdbcConnection;
class OdbcTupleSource;
struct OdbcQueryOptions;

// Reads a query's rows through a server cursor the session declares itself, in batches:
// "DECLARE name NO SCROLL CURSOR FOR query", then "FETCH FORWARD n FROM name" while whole batches
// come, in a transaction begun for the cursors of the link ("BEGIN" before the first, "COMMIT" after
// the last). Each batch is a plain result of the driver, held whole, so memory is bounded by the
// batch. psqlodbc's own cursor (UseDeclareFetch=1) ends the process when the link is reset in the
// middle of a result (13.02 dereferences a null result in CC_from_PGresult); read as plain results,
// the same reset is the driver's clean link error.
namespace OdbcServerCursor {

// Where the one statement of the text ends (before its ';'), when the text holds a single query a
// cursor can be declared for: it begins with SELECT, WITH, VALUES or TABLE (after comments and
// opening parentheses), and nothing but comments, blanks and ';' follows its end. Empty for any
// other text, and for one whose quotes or comments do not close.
std::optional<std::size_t> QueryEnd(const TString &text);

// Runs the query through a cursor with batches of batchRows rows. A cursor the server refuses for
// the query's form (0A000, 42601: SELECT INTO, data-modifying WITH) leaves the query to run plainly,
// as does a text QueryEnd refuses and a link whose auto-commit is off (the caller's transaction).
// Rows as OdbcConnection::Execute gives them; null for a result without columns.
RefCntPtr<OdbcTupleSource> Execute(
    OdbcConnection &connection, const TString &query, const OdbcQueryOptions &options, std::size_t batchRows);

} // namespace OdbcServerCursor
