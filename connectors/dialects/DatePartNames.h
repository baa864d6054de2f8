#pragma once

#include "platform/corquery/ExpressionFunction.h"

// The names a dialect gives the date parts, in three tables indexed by the part: those of DATENAME,
// those of DATEPART, and those DATEADD, DATEDIFF and DATETRUNC share.
struct DatePartNames
{
    using Table = const char16_t *const[Expression::kDatePartCount];

    const Table &dateName;
    const Table &datePart;
    const Table &units;

    // The name for the function and the part. Another function or part is the logic exception of
    // the calling dialect's file ("0", or the part's bounds).
    TString For(Expression::DateFunction function, Expression::DatePart part, const char *file = __builtin_FILE(),
        int line = __builtin_LINE()) const;
};
