#pragma once

#include "platform/corcore/TNetworkProxy.h"

#include <memory>
#include <optional>

class QNetworkProxy;

// The platform's network access: the custom proxy that every platform request goes through once
// it is installed, instead of the system's proxy for the address.
class TNetworkAccessManager
{
public:
    // Installs a shared copy; an empty pointer goes back to the system's proxy.
    static void SetCustomProxy(const std::shared_ptr<QNetworkProxy> &proxy);
    static std::shared_ptr<QNetworkProxy> GetCustomProxy();
    // The installed proxy in the platform's own terms; none when none is installed.
    static std::optional<TNetworkProxy> GetCustomProxyForRequests();
};
