/*
 * Picks a dialect's table by date function and looks up the part's name in it.
 */
#include "connectors/dialects/DatePartNames.h"

#include "platform/corsys/CorvaneException.h"

TString DatePartNames::For(
    Expression::DateFunction function, Expression::DatePart part, const char *file, int line) const
{
    switch (function) {
    case Expression::DATENAME:
        return TString(Expression::DatePartEntry(dateName, part, file, line));
    case Expression::DATEPART:
        return TString(Expression::DatePartEntry(datePart, part, file, line));
    case Expression::DATEADD:
    case Expression::DATEDIFF:
    case Expression::DATETRUNC:
        return TString(Expression::DatePartEntry(units, part, file, line));
    }
    // The switch has no default, so a value outside its five cases ends here, reported at the
    // caller's file and line.
    ThrowLogicException(TString(file), line, TString(u"0"));
}
