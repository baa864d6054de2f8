#pragma once

#include "platform/cordata/SQLDialectDecorator.h"

// A remote data source's dialect as a layered connection offers it: SQL is written as the wrapped
// dialect writes it, but only the functions the far side of the layered protocol evaluates are
// offered. Which those are follows the data-server protocol version, the document version the
// remote side reads and the wrapped dialect's class; the set is narrowed once, at construction.
// Immutable afterwards, so shared across threads.
class SQLProxyDialect : public SQLDialectDecorator
{
public:
    // The wrapped dialect is not owned: the connection's dialect references keep it alive.
    SQLProxyDialect(const SQLDialect *primary, const VersionNumber &serverVersion, const VersionNumber &docVersion);
    ~SQLProxyDialect() override;

    VersionNumber GetServerVersion() const { return m_serverVersion; }

private:
    const SQLDialect *m_primary;
    VersionNumber m_serverVersion;
    VersionNumber m_docVersion;
};

// The data-server version the connection's proxy dialect was made for; a dialect that is not a
// proxy is a logic exception ("proxyDialect").
VersionNumber GetProxyServerVersion(const BaseDialect *dialect);
