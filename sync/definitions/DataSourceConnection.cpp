/*
 * Holds one connection read from a definition's XML and answers how it authenticates. The
 * constructor takes what it needs from the element and keeps no pointer to it. The flags are
 * computed on demand by ComputeAuthenticationFlags, and the last set is kept in an atomic.
 */
#include "sync/definitions/DataSourceConnection.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectRegistry.h"

#include <optional>

namespace VizoRuze {

DataSourceConnection::DataSourceConnection(const TString &dataSourceUri, const DOMElement &element, bool named)
    : m_uri(dataSourceUri), m_named(named)
{
    const DOMElement *connection = &element;
    if (named) {
        m_id = DataConnectionID(element.GetAttribute(TString(DataSourceAttrs::attrName)),
            element.GetAttribute(TString(DataSourceAttrs::attrCaption)));
        connection = element.GetChild(TString(XMLTokens::tagConnection));
    }
    if (!connection)
        return;
    m_class = connection->GetAttribute(TString(XMLTokens::attrClass));
    m_attributes = connection->GetAttributes();
}

DataSourceConnection::~DataSourceConnection() = default;

TString DataSourceConnection::GetClassDisplayName() const
{
    const RefCntPtr<Connect::Provider> provider = Connect::Registry::Instance().FindProvider(m_class);
    const TString displayName = provider ? provider->Describe(TString()) : TString();
    return displayName.empty() ? m_class : displayName;
}

DataSourceAuthenticationFlags DataSourceConnection::GetAuthenticationFlags()
{
    // An unnamed connection asks for the data source's own credentials.
    const std::optional<DataConnectionID> identity = m_named ? std::optional<DataConnectionID>(m_id) : std::nullopt;
    const DataSourceAuthenticationFlags flags = ComputeAuthenticationFlags(m_uri, m_class, m_attributes, identity);
    // Two threads may compute at once; the later store simply replaces the earlier one.
    m_flags.store(flags);
    return flags;
}

bool DataSourceConnection::IsFileBased()
{
    DataSourceAuthenticationFlags flags = m_flags.load();
    // 0 can stand for "none kept" because a computed set has at least one bit. The kept set may be
    // older than the stored credentials, but the file bit does not come from them.
    if (flags == 0)
        flags = GetAuthenticationFlags();
    return (flags & AuthenticationFlags::kFileBased) != 0;
}

} // namespace VizoRuze
