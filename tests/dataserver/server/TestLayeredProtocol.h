#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>

// The layered class's protocol for the session tests, until the layered protocol exists: the pool
// makes it for SQLLayeredConstants::valueClassAttr. It answers its dialect and its connection
// information (the attributes it was made with). The request attributes steer it, since the
// session copies them into the connection attributes.
namespace TestLayeredProtocol {

// "construct": the data source cannot be opened (making the protocol fails); "dialect": asking
// for the dialect fails, as a layered protocol does when its channel cannot connect.
inline constexpr const char16_t *attrFail = u"test-fail";
inline constexpr const char16_t *failConstruct = u"construct";
inline constexpr const char16_t *failDialect = u"dialect";

// Registers the protocol for the layered class; a second call changes nothing.
void Register();
// Protocols alive now.
std::size_t LiveCount();
// The user that the calling thread's identity resolver named when the last protocol was made;
// "<none>" when the thread's session had no resolver then, "<no identity>" when it named nobody.
TString LastUserSeen();
std::size_t DialectRequests();

} // namespace TestLayeredProtocol
