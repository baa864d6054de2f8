#pragma once

#include "platform/corsys/TString.h"

#include <memory>

namespace VizoRuze {

class Connection;

// The connection a sign-in hands to its caller, under the site's display name. When the last
// holder drops it, its refresh token is revoked at the service, so the sign-in's own token set does
// not outlive the registration.
class SAMLConnection
{
public:
    using Ptr = std::shared_ptr<SAMLConnection>;

    SAMLConnection(const TString &name, std::unique_ptr<Connection> connection);
    ~SAMLConnection();
    SAMLConnection(const SAMLConnection &) = delete;
    SAMLConnection &operator=(const SAMLConnection &) = delete;

    const TString &GetName() const { return m_name; }
    Connection *GetConnection() const { return m_connection.get(); }

    // Revokes the connection's refresh token and destroys it; a failure is a warning (125).
    static void RevokeRefreshToken(std::unique_ptr<Connection> connection);

private:
    TString m_name;
    std::unique_ptr<Connection> m_connection;
};

} // namespace VizoRuze
