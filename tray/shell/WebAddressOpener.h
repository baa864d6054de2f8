#pragma once

#include <QString>

namespace VizoRuze {

// Opens an address from the engine in the browser (QDesktopServices::openUrl, read in tolerant
// mode). The address names a page of the hosted service, so only https is opened, and http only
// for a loopback host; any other scheme (file:, a custom handler, javascript:) is logged and
// ignored. The host is not checked: a sign-in ticket address may name a server of the service.
// True when the address was handed to the browser.
bool OpenWebAddress(const QString &address);

// Whether OpenWebAddress would open it.
bool IsOpenableWebAddress(const QString &address);

} // namespace VizoRuze
