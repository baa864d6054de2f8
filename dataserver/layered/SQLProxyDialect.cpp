/*
 * Narrows a wrapped dialect's function set to what the remote side can evaluate. The constructor
 * passes each function through three filters: the local-only flag, the exclusions for old servers
 * and the limits of the document version. The survivors then replace the set.
 * GetProxyServerVersion later recovers the server version from a plain dialect pointer, so that
 * other code can decide by it.
 */
#include "dataserver/layered/SQLProxyDialect.h"

#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/CorvaneException.h"

#include <algorithm>
#include <iterator>

namespace {

// A function carrying this flag is evaluated only where the query is planned, never remotely.
constexpr uint32_t kLocalOnlyFunctionFlag = 256;
// With this flag and one argument of the first type, MIN and MAX are the boolean overloads.
constexpr uint32_t kBooleanOverloadFlag = 32;

// Functions servers before data-server 1.1.0 did not evaluate for a class of wrapped dialect
// (a null class: every class).
struct ProxyClassExclusion
{
    // Null makes the row apply to whatever class is wrapped.
    const char16_t *dialectClass;
    const char16_t *function;
};

const ProxyClassExclusion kProxyClassExclusions[] = {
    {DataEngineConstants::valueClassAttr, u"REGEXP_REPLACE"},
    {DataEngineConstants::valueClassAttr, u"FLOOR"},
    {DataEngineConstants::valueClassAttr, u"CEILING"},
    {DataEngineConstants::valueClassAttr, u"REGEXP_MATCH"},
    {DataEngineConstants::valueClassAttr, u"REGEXP_EXTRACT"},
    {DataEngineConstants::valueClassAttr, u"REGEXP_EXTRACT_NTH"},
    {PostgreSQLConstants::valueClassAttr, u"REGEXP_REPLACE"},
    {PostgreSQLConstants::valueClassAttr, u"FLOOR"},
    {PostgreSQLConstants::valueClassAttr, u"CEILING"},
    {PostgreSQLConstants::valueClassAttr, u"REGEXP_MATCH"},
    {PostgreSQLConstants::valueClassAttr, u"REGEXP_EXTRACT"},
    {PostgreSQLConstants::valueClassAttr, u"REGEXP_EXTRACT_NTH"},
    {OracleConstants::valueClassAttr, u"REGEXP_REPLACE"},
    {OracleConstants::valueClassAttr, u"REGEXP_MATCH"},
    {OracleConstants::valueClassAttr, u"REGEXP_EXTRACT"},
    {TeradataConstants::valueClassAttr, u"MEDIAN"},
    {nullptr, u"SPLIT"},
    {nullptr, u"RANDOM"},
    {nullptr, u"HASH"},
    {nullptr, u"HEXBINX"},
    {nullptr, u"HEXBINY"},
    {nullptr, u"FINDNTH"},
};

// Statistics functions that remote sides reading documents before 10.2.0 do not know.
const char16_t *const kFunctionsSinceDocument102[] = {u"CORR", u"COVARP", u"COVAR"};

bool ExcludedForClass(const TString &dialectClass, const TString &function)
{
    // FLOOR is excluded for the PostgreSQL class but kept for Oracle, which has no such row; SPLIT
    // matches the null class row and is excluded everywhere.
    return std::any_of(
        std::begin(kProxyClassExclusions), std::end(kProxyClassExclusions), [&](const ProxyClassExclusion &row) {
            return function == row.function && (!row.dialectClass || dialectClass == row.dialectClass);
        });
}

bool AllowedByDocument(const VersionNumber &docVersion, const Expression::Function &function)
{
    // All four conditions on the function must hold, so other overloads survive: for a 9.1.0
    // document, MIN of one boolean is refused while MIN of a number stays.
    if (docVersion < VersionNumber(9, 2, 0) && (function.name == u"MIN" || function.name == u"MAX") &&
        (function.flags & kBooleanOverloadFlag) && function.argumentTypes.size() == 1 &&
        function.argumentTypes[0] == Expression::Type::Bool)
        return false;
    // Matched by name alone, so every overload goes: CORR is refused for 10.1.0 and allowed from
    // 10.2.0 on.
    if (docVersion < VersionNumber(10, 2, 0) &&
        std::any_of(std::begin(kFunctionsSinceDocument102), std::end(kFunctionsSinceDocument102),
            [&](const char16_t *name) { return function.name == name; }))
        return false;
    return true;
}

} // namespace

SQLProxyDialect::SQLProxyDialect(
    const SQLDialect *primary, const VersionNumber &serverVersion, const VersionNumber &docVersion)
    : SQLDialectDecorator(primary), m_primary(primary), m_serverVersion(serverVersion), m_docVersion(docVersion)
{
    const bool belowVersion11 = serverVersion < VersionNumber(1, 1, 0);
    // Survivors are gathered in a separate list because the set must not be changed while ForEach
    // is walking it.
    std::vector<Expression::FunctionRef> offered;
    GetFunctionSet().ForEach([&](const Expression::FunctionRef &function) {
        if (function->flags & kLocalOnlyFunctionFlag)
            return;
        // The class table matters only for servers below 1.1.0; from that version on its rows are
        // not consulted.
        if (belowVersion11 && ExcludedForClass(m_primary->GetClass(), function->name))
            return;
        if (!AllowedByDocument(m_docVersion, *function))
            return;
        offered.push_back(function);
    });
    Expression::FunctionSet &functions = GetFunctionSetMutable();
    // Clearing comes after the walk, when the list already holds references to the functions to
    // put back.
    functions.Clear();
    functions.AddFunctions(offered);
}

SQLProxyDialect::~SQLProxyDialect() = default;

VersionNumber GetProxyServerVersion(const BaseDialect *dialect)
{
    // The cast of a null pointer is null as well, so a missing dialect ends in the same exception.
    // Callers that may have none must test first, as FormatQueryFunction does.
    const auto *proxy = dynamic_cast<const SQLProxyDialect *>(dialect);
    if (!proxy)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"proxyDialect"));
    return proxy->GetServerVersion();
}
