#pragma once

#include "platform/corsys/TString.h"

namespace SQL {

// A clause of a statement is given when it is neither null nor empty.
inline bool IsClause(const char16_t *clause)
{
    return clause && *clause;
}

// The keyword and the clause, when the clause is given.
inline void AppendClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (IsClause(clause))
        statement += TString(keyword) + clause;
}

// The keyword and the clause, when the clause is not null: an empty one is written as given, for
// dialects whose callers leave a clause out only by passing none.
inline void AppendPresentClause(TString &statement, const char16_t *keyword, const char16_t *clause)
{
    if (clause)
        statement += TString(keyword) + clause;
}

} // namespace SQL
