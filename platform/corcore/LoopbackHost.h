#pragma once

class QString;

// Whether a URL's host names this computer: "localhost" in any case, or a loopback address
// (127.0.0.0/8, ::1) as QUrl::host gives it, an IPv6 address without brackets. Plain http is let
// through only to such a host (the tests' servers).
bool IsLoopbackHost(const QString &host);
