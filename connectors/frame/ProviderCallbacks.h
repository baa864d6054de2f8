#pragma once

#include "connectors/frame/DriverMatchers.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cormixins/ODBCProtocol.h"

#include <initializer_list>
#include <set>
#include <vector>

// The static functions a connector's provider hands the platform's registries (the connector
// catalogue registers them), in the forms most connectors share. A connector that needs
// something else writes its own.
namespace ProviderCallbacks {

// The bitness detector (GetBitnessDetector): the bitness half of T's full matching for an empty
// requested name; the attributes are not read.
template<class T>
DriverBitness DetectDriverBitness(const AttributeMap &)
{
    return ODBCProtocol::MatchDriverForBitness<T>(TString()).second;
}

// The connection normaliser (GetConnectionNormalizer): the builder's effect on the attributes
// (entries added, defaults filled, keys it does not know removed); its parts are dropped.
template<void (*build)(AttributeMap &, std::vector<TString> &)>
void NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    build(attributes, parts);
}

// The driver enumerator (GetDriverEnumerator): the connector's static driver table.
std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(const DriverTable &table);

// The keychain attribute extractor (GetKeychainAttributeExtractor): the connector's own
// attributes that must not reach the keychain are removed from the map, then the platform's
// ValidatingConnector::ExtractUnknownKeychainAttributes of what is left.
AttributeMap ExtractUnknownKeychainAttributes(
    AttributeMap &attributes, std::initializer_list<const char16_t *> ownAttributes = {});

} // namespace ProviderCallbacks
