/*
 * Supplies the BigSQL function table, the reading of isolation names and the text form of real
 * values on top of the DB2 dialect.
 */
#include "connectors/db2/BigSQLDialect.h"

#include "connectors/db2/DB2FunctionTable.h"
#include "connectors/dialects/DialectInstance.h"

#include <cmath>

BigSQLDialect::BigSQLDialect()
{
    // The DB2 constructor has finished at this point, so the BigSQL table is added after the
    // functions defined there.
    DefineFunctions();
}

BigSQLDialect::~BigSQLDialect() = default;

const BigSQLDialect *BigSQLDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<BigSQLDialect>(&slot);
}

void BigSQLDialect::DefineFunctions()
{
    AddFunctionTable(BigSQLFunctionTable(), true);
}

BaseDialect::DataValueFormatter *BigSQLDialect::MakeDataValueFormatter() const
{
    return new BigSQLDataValueFormatter(*this);
}

BaseDialect::IsolationLevel BigSQLDialect::ParseIsolationLevel(const TString &name)
{
    struct Level
    {
        const char16_t *name;
        IsolationLevel level;
    };
    static constexpr Level kLevels[] = {{u"UR", ReadUncommitted}, {u"CS", ReadCommitted}, {u"RR", RepeatableRead}};
    for (const Level &level : kLevels) {
        if (name.CompareNoCase(level.name) == 0)
            return level.level;
    }
    return Unspecified;
}

void BigSQLDialect::BigSQLDataValueFormatter::InspectReal(double value, int8_t precision, int8_t scale)
{
    // Must come first, since number formatting would turn NaN or an infinity into text that is no
    // SQL number.
    if (!std::isfinite(value)) {
        SetResult(GetDialect().FormatNULL(DT_REAL));
        return;
    }
    // Any negative precision or scale is one the value does not have.
    if (precision >= 0 && scale >= 0) {
        SetResult(TString::number(value, 'f', scale));
        return;
    }
    // Seventeen significant digits let any double be read back unchanged. For example, 0.1 with
    // scale 2 and precision 5 gives 0.10 above, and with scale -1 gives 0.10000000000000001 here.
    SetResult(TString::number(value, 'G', 17));
}
