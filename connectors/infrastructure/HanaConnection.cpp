/*
 * Decides from a table's qualified name alone whether it could be an analytic view, without asking
 * the server, and clones the connection through its copy constructor.
 */
#include "connectors/infrastructure/HanaConnection.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

namespace {

// The schema that holds the server's generated (analytic, calculation) views.
constexpr const char16_t *kGeneratedViewsSchema = u"_SYS_BIC";

} // namespace

HanaConnection::HanaConnection(const AttributeMap &attributes) : SQLConnection(attributes, nullptr, false)
{ }

HanaConnection::HanaConnection(const HanaConnection &other) = default;

int HanaConnection::CheckAnalyticView(const QualifiedName &table)
{
    // The schema is the component before the last, so the size test also guards the index. A lone
    // ORDERS or SALES.ORDERS gives 0, while _SYS_BIC.VIEW reaches the throw.
    const std::vector<TString> &components = table.GetComponents();
    if (components.size() < 2 || components[components.size() - 2] != kGeneratedViewsSchema)
        return 0;
    throw DataSourceException(
        TFormatString(u"Whether %1 is an analytic view cannot be asked of the server in this version.")
            .arg(table.GetFullValue()),
        DataSourceExceptionTypes::kUnsupportedOperation);
}

RefCntPtr<DataConnection> HanaConnection::CloneImpl() const
{
    return new HanaConnection(*this);
}
