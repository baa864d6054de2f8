#pragma once

#include "platform/corsys/TString.h"

// Whether a MySQL-protocol server offers TLS in its greeting, read on a connection of our own that
// sends nothing. A session that an SSL mode asks to encrypt is opened only where it does: the
// drivers, unless they verify the server, sign in over a link without TLS and answer a request for
// the clear-text sign-in with the password.
class MySQLTlsOffer
{
public:
    // Refuses (DataSourceException naming the server) when the server at host:port greets without
    // the TLS offer, refuses the connection or cannot be read within the time-out (seconds).
    static void Require(const TString &host, unsigned short port, int timeoutSeconds);

    // The greeting's payload offers TLS; false for anything else (an error packet, another
    // protocol, a payload too short).
    static bool GreetingOffersTls(const unsigned char *payload, std::size_t length);
};
