#include "connectors/infrastructure/ConnectionConfigs.h"

#include "connectors/postgresql/PostgreSQLConnection.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/ConnectConfigUtils.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFactory.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <algorithm>
#include <vector>

namespace {

// The layered configuration stands as a relational one, and as a leaf, only with it.
bool LayeredFederationOn()
{
    return FeatureFlags::Get().IsOn(FeatureIds::kLayeredFederation);
}

} // namespace

CorvaneServerConnectionConfig::CorvaneServerConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : ICorvaneServerConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypePublished);
}

TString CorvaneServerConnectionConfig::GetConnectionClass() const
{
    return TString(SQLLayeredConstants::valueClassAttr);
}

TString CorvaneServerConnectionConfig::DefaultDataSourceCaption() const
{
    const TString server = ServerName();
    constexpr std::u16string_view kSeparator = u"://";
    if (!server.startsWith(u"https://", TString::CaseSensitivity(0)) &&
        !server.startsWith(u"http://", TString::CaseSensitivity(0)))
        return server;
    const int position = server.Find(kSeparator);
    return server.right(server.size() - static_cast<std::size_t>(position) - kSeparator.size());
}

RefCntPtr<DataSource> CorvaneServerConnectionConfig::CreateDataSource(NamespaceEditor &)
{
    if (GetDataSource())
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"!GetDataSource()"));
    RefCntPtr<DataSource> dataSource = DataSourceFactory(InitialConnectionAttributes());
    if (dataSource)
        dataSource->SetCaption(DataSourceCaption());
    return dataSource;
}

bool CorvaneServerConnectionConfig::CanAnalyzeData() const
{
    return ConnectConfigUtils::CanBeConnected(GetDataConnection(), TString(), TString());
}

bool CorvaneServerConnectionConfig::IsRelationalConfig() const
{
    return LayeredFederationOn();
}

RelationalDSConnectionConfig *CorvaneServerConnectionConfig::AsRelationalConfig()
{
    return LayeredFederationOn() ? this : nullptr;
}

const RelationalDSConnectionConfig *CorvaneServerConnectionConfig::AsRelationalConfig() const
{
    return LayeredFederationOn() ? this : nullptr;
}

bool CorvaneServerConnectionConfig::IsLeafConfig() const
{
    if (!LayeredFederationOn() || IsNewConnection())
        return false;
    const RefCntPtr<const DataSource> &dataSource = GetDataSource();
    COR_CHECK_REFERENCE(dataSource);
    const RefCntPtr<DataConnection> &model = dataSource->GetDataConnection();
    return model && model->IsAFederatedSQLConnection();
}

bool CorvaneServerConnectionConfig::CanAddTable() const
{
    return LayeredFederationOn() && RelationalDSConnectionConfig::CanAddTable();
}

TString CorvaneServerConnectionConfig::GetDatabaseName() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrDatabase);
}

TString CorvaneServerConnectionConfig::GenerateUniqueConnectionName() const
{
    return GenerateUniqueName(GetConnectionClass());
}

void CorvaneServerConnectionConfig::RefreshConnectedState()
{
    SetIsConnected(ConnectConfigUtils::CanBeConnected(GetDataConnection(), TString(), TString()));
}

EssbaseConnectionConfig::EssbaseConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : HierarchicalDSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
}

TString EssbaseConnectionConfig::GetConnectionClass() const
{
    return TString(EssbaseConstants::valueClassAttr);
}

void OracleConnectionConfig::SetDefaultSchemaName()
{
    if (!HasFastMetadata(TString()) && !HasSchemasCached())
        return;
    if (HasUsableSchemaName())
        return;
    std::vector<TString> schemas;
    // A list that cannot be had leaves nothing to choose from.
    EnumerateSchemas(schemas);
    const TString userName = GetConnectionAttribute(DataConnectionAttrs::attrUsername);
    const auto chosen = std::find_if(schemas.begin(), schemas.end(),
        [&userName](const TString &schema) { return schema.CompareNoCase(userName) == 0; });
    if (chosen == schemas.end())
        return;
    AttributeMap attributes = GetConnectionAttributes();
    SetSchemaName(attributes, *chosen);
    const RefCntPtr<DataConnection> &connection = GetDataConnection();
    COR_CHECK_REFERENCE(connection);
    connection->UpdateConnectionInfo(attributes);
}

AuthenticationEnums::Mode PostgreSQLConnectionConfig::GetAuthenticationMode() const
{
    return AuthenticationEnums::Mode(PostgreSQLConnection::UseJDBC() ? 1 : 7);
}

bool PostgreSQLConnectionConfig::ShowSSLCheckbox() const
{
    return !PostgreSQLConnection::UseJDBC();
}
