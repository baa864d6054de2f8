/*
 * Supplies one shared Teradata OLAP dialect, built on first request, whose constructor sets its
 * class name and lays three INSTR-based string tests over what the base class brings.
 */
#include "connectors/teradataolap/TBIODialect.h"

#include "connectors/dialects/CubeDialectInstance.h"
#include "platform/cordatamodel/ConnectorConstants.h"

namespace TBIORows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;

// ENDSWITH answers TRUE for an empty search text before anything else; otherwise it cuts LEN(%2)
// characters from the right, so a match must begin at position 1.
constexpr Row kTBIORows[] = {
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(INSTR(%1, %2) = 1)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b, u"IIF((LEN(%2) = 0),TRUE,(INSTR(RIGHT(RTRIM(%1), LEN(%2)), %2) = 1))"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(INSTR(%1, %2) > 0)"),
};

constexpr Table kTBIOTable = MakeTable("TBIO", kTBIORows);

} // namespace TBIORows

const FunctionTable::Table &TBIOFunctionTable()
{
    return TBIORows::kTBIOTable;
}

TBIODialect::TBIODialect()
{
    SetDbClass(TString(TBIOConstants::valueClassAttr));
    AddFunctionTable(TBIOFunctionTable(), true);
}

const TBIODialect *TBIODialect::Singleton()
{
    static std::atomic<const TBIODialect *> instance{nullptr};
    // Never deleted, so it stays usable during static destruction.
    static TRecursiveMutex *const mutex = new TRecursiveMutex();
    return CubeDialectInstance::Get(instance, *mutex, [] { return new TBIODialect(); });
}

BaseDialect::DataValueFormatter *TBIODialect::MakeDataValueFormatter() const
{
    return new TBIODataValueFormatter(*this);
}
