/*
 * Holds the settings of one connection of a data source, from editing its attributes to opening
 * it. While no connection object exists, the current attributes live in m_attributes; once there
 * is one, reads go to it and changes go to both. Connect opens the existing connection or makes
 * one from InitialConnectionAttributes, and CreateDataSource builds a data source from the same
 * merged set. GetConnectionConfigFactory picks the factory for a class, with a replaceable
 * fallback that is guarded by a mutex.
 */
#include "platform/cordata/DSConnectionConfig.h"

#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFactory.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/NamespaceUtils.h"
#include "platform/cordatamodel/ConnectionFullName.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

#include <mutex>

namespace {

RefCntPtr<DSConnectionConfig> MakePlainConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
{
    return new DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name);
}

std::mutex s_fallbackMutex;
DSConnectionConfig::Factory s_fallback = &MakePlainConfig;

} // namespace

ClassRegistry<DSConnectionConfig::Factory> DSConnectionConfig::sConnectionConfigFactory;

DSConnectionConfig::DSConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : m_dataSource(std::move(dataSource)), m_infoProvider(std::move(infoProvider)), m_name(name)
{
    // Without a data source there is nothing to search, so no connection is attached and the state
    // flags are not set here.
    if (!m_dataSource)
        return;
    m_dataConnection = NamespaceUtils::GetConnection(*m_dataSource, GetConnectionFullName());
    // New means that the data source held no connection under this name at construction; Connect
    // does not change the flag.
    m_isNewConnection = !m_dataConnection;
    m_isConnected = m_dataConnection && m_dataConnection->IsConnected();
}

DSConnectionConfig::~DSConnectionConfig() = default;

ConnectionFullName DSConnectionConfig::GetConnectionFullName() const
{
    return ConnectionFullName::LeafConnection(m_dataSource ? m_dataSource->GetName() : TString(), m_name, TString());
}

TString DSConnectionConfig::DSName() const
{
    return m_dataSource ? m_dataSource->GetName() : TString();
}

void DSConnectionConfig::Init(RefCntPtr<DSConnectorParams> params)
{
    m_connectorParams = std::move(params);
}

TString DSConnectionConfig::GetConnectionAttribute(const TString &key) const
{
    if (m_dataConnection)
        return m_dataConnection->GetConnectionAttribute(key);
    return LookupString(m_attributes, key);
}

AttributeMap DSConnectionConfig::GetConnectionAttributes() const
{
    return m_dataConnection ? m_dataConnection->GetConnectionInfo() : m_attributes;
}

void DSConnectionConfig::SetConnectionAttribute(const TString &key, const TString &value)
{
    m_attributes[key] = value;
    if (m_dataConnection)
        m_dataConnection->SetConnectionAttribute(key, value);
}

void DSConnectionConfig::SetInitialConnectionAttribute(const TString &key, const TString &value)
{
    // These values stay apart from the current attributes and only fill gaps in
    // InitialConnectionAttributes.
    m_initialAttributes[key] = value;
}

void DSConnectionConfig::SetInitialConnectionAttributes(const AttributeMap &attributes)
{
    // Despite the method's name this replaces the current attributes, not m_initialAttributes;
    // keys absent from the new map are gone from m_attributes.
    m_attributes = attributes;
    if (m_dataConnection)
        m_dataConnection->UpdateConnectionInfo(attributes);
}

void DSConnectionConfig::UpdateConnectionAttributes(const AttributeMap &attributes)
{
    // Taken before the update, which overwrites the old values that the change hook is given.
    const AttributeMap previous = GetConnectionAttributes();
    SetInitialConnectionAttributes(attributes);
    OnConnectionAttributesChanged(previous, attributes);
}

bool DSConnectionConfig::IsEqual(const AttributeMap &first, const AttributeMap &second, const TString &key)
{
    return LookupString(first, key) == LookupString(second, key);
}

AttributeMap DSConnectionConfig::InitialConnectionAttributes() const
{
    AttributeMap attributes = GetConnectionAttributes();
    // emplace leaves a key that is already present, so the order sets the priority: current
    // attributes, then class and name, then the initial values. With a current server of A and an
    // initial server of B, the result holds A.
    attributes.emplace(DataConnectionAttrs::attrClass, GetConnectionClass());
    if (!m_name.isEmpty())
        attributes.emplace(DataConnectionAttrs::attrName, m_name);
    for (const auto &[key, value] : m_initialAttributes)
        attributes.emplace(key, value);
    return attributes;
}

TString DSConnectionConfig::ServerName() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrServer);
}

const IDataConnectionModel *DSConnectionConfig::DataConnectionModel() const
{
    return m_dataConnection.get();
}

void DSConnectionConfig::SetDataConnection(RefCntPtr<DataConnection> connection)
{
    m_dataConnection = std::move(connection);
    m_isConnected = m_dataConnection && m_dataConnection->IsConnected();
}

void DSConnectionConfig::Connect()
{
    // A newly made connection stays in this local pointer and becomes the config's own only after
    // it has opened, so a failed first attempt leaves m_dataConnection null.
    RefCntPtr<DataConnection> connection = m_dataConnection;
    if (!connection)
        connection = DataConnectionFactory(InitialConnectionAttributes());
    try {
        connection->Connect(false);
    } catch (...) {
        // These attributes must not outlive a failed attempt, so they go from both the config and
        // the connection before the same exception is passed on.
        for (const TString &key : m_removableFailedAttributes) {
            m_attributes.erase(key);
            connection->RemoveConnectionAttribute(key);
        }
        throw;
    }
    SetDataConnection(std::move(connection));
}

TString DSConnectionConfig::GenerateUniqueName(const TString &prefix) const
{
    auto taken = [this](const TString &candidate) {
        if (!m_dataSource)
            return false;
        if (m_dataSource->GetDataConnection() && m_dataSource->GetDataConnection()->GetName() == candidate)
            return true;
        return static_cast<bool>(m_dataSource->FindLeafConnection(candidate));
    };
    // Numbering starts at 1: with prefix p and p.1 taken, the result is p.2 if that is free.
    // Without a data source nothing counts as taken, so p.1 is returned.
    for (unsigned long long suffix = 1;; ++suffix) {
        TString candidate = prefix + u"." + TString::number(suffix);
        if (!taken(candidate))
            return candidate;
    }
}

TString DSConnectionConfig::GetConnectionClass() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrClass);
}

AuthenticationEnums::Mode DSConnectionConfig::GetAuthenticationMode() const
{
    return AuthenticationEnums::Mode(0);
}

std::vector<AuthenticationEnums::AuthOption> DSConnectionConfig::GetAuthenticationOptions() const
{
    std::vector<AuthenticationEnums::AuthOption> options;
    const RefCntPtr<Connect::Provider> provider = Connect::Registry::Instance().FindProvider(GetConnectionClass());
    // A class without a provider gives an empty list, which GetDefaultAuthenticationOption turns
    // into AuthDatabase.
    if (!provider)
        return options;
    for (const auto &entry : provider->GetSupportedAuthOptions())
        options.push_back(entry.first);
    return options;
}

AuthenticationEnums::AuthOption DSConnectionConfig::GetDefaultAuthenticationOption() const
{
    const std::vector<AuthenticationEnums::AuthOption> options = GetAuthenticationOptions();
    return options.empty() ? AuthenticationEnums::AuthDatabase : options.front();
}

AttributeMap DSConnectionConfig::GetInitialRefreshAttributes() const
{
    return m_initialAttributes;
}

AuthenticationEnums::ReconnectMode DSConnectionConfig::GetReconnectAuthMode() const
{
    return AuthenticationEnums::ReconnectMode(1);
}

AttributeMap DSConnectionConfig::GetReconnectAuthParams() const
{
    return AttributeMap();
}

TString DSConnectionConfig::DataSourceCaption() const
{
    return m_dataSourceCaption ? *m_dataSourceCaption : DefaultDataSourceCaption();
}

TString DSConnectionConfig::DefaultDataSourceCaption() const
{
    return ServerName();
}

RefCntPtr<DataSource> DSConnectionConfig::CreateDataSource(NamespaceEditor &)
{
    return DataSourceFactory(InitialConnectionAttributes());
}

RefCntPtr<IProtocol> DSConnectionConfig::GetConnectionProtocol() const
{
    COR_CHECK_REFERENCE(m_dataConnection);
    const RefCntPtr<IProtocol> &protocol = m_dataConnection->GetProtocol().Get();
    // A connection object can exist without a protocol, so this case is reported apart from a
    // missing connection.
    if (!protocol)
        throw DataSourceException(TFormatString(u"The connection %1 is not open.").arg(m_dataConnection->GetName()),
            DataSourceExceptionTypes::kGeneral);
    return protocol;
}

DSConnectionConfig::Factory DSConnectionConfig::GetConnectionConfigFactory(const TString &className)
{
    if (std::optional<Factory> factory = sConnectionConfigFactory.Find(className))
        return *factory;
    // The lock lasts until the return value has been copied, so a concurrent SetFallbackFactory
    // cannot change the factory halfway.
    std::lock_guard<std::mutex> lock(s_fallbackMutex);
    return s_fallback;
}

void DSConnectionConfig::SetFallbackFactory(Factory factory)
{
    // Later look-ups get the new factory; classes with a registered one are not affected.
    std::lock_guard<std::mutex> lock(s_fallbackMutex);
    s_fallback = std::move(factory);
}
