#include "platform/cordata/SQLDialectDecorator.h"

#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

SQLDialectDecorator::SQLDialectDecorator(const SQLDialect *wrapped)
    : SQLDialect(wrapped->GetClass(), wrapped->GetVersion()), m_wrapped(wrapped)
{
    std::vector<Expression::FunctionRef> functions;
    wrapped->GetFunctionSet().ForEach([&](const Expression::FunctionRef &function) { functions.push_back(function); });
    GetFunctionSetMutable().AddFunctions(functions);
    SetSupportedAggTypes(wrapped->GetSupportedAggTypes());
}

const DataEngineDialect *DataEngineDialect::Singleton()
{
    static const DataEngineDialect dialect;
    return &dialect;
}

DataEngineDialect::DataEngineDialect()
    : SQLDialect(TString(DataEngineConstants::valueClassAttr), VersionNumber(XMLTokens::versionCommon))
{ }
