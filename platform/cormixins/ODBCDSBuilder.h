#pragma once

#include "platform/cordata/AttributeMap.h"

#include <vector>

// One driver key of a connection string and the attribute its value comes from.
struct ODBCDSKey
{
    const char16_t *driverKey;
    const char16_t *attribute;
};

// SERVER, PORT, DATABASE, UID and PWD from the server, port, database, user name and password
// attributes: the keys most drivers take.
const std::vector<ODBCDSKey> &StandardServerKeys();

// The steps every ODBC connection-string builder follows: the known keys (the class, the protocol
// customisations, the extras, the initial SQL, the impersonation keys, the keys' attributes and
// any further ones), DRIVER braced first, then each key with its attribute's value (a missing
// attribute reads, and stays, empty), the extras merged (a same-named key takes the extras'
// value) with the remaining extras last, and the attributes restricted to the known keys.
void BuildODBCConnectString(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver,
    const std::vector<ODBCDSKey> &keys, std::vector<const char16_t *> furtherKnownKeys = {});
