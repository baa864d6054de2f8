#pragma once

#include "platform/corcore/DataType.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

class IProtocol;

// The server's names of Oracle data types, as its dictionary spells them (the argument lists of
// stored procedures), with the remote type (an OLE DB type code) and local type of each.
class OracleIdentifier
{
public:
    using TypeInfo = std::pair<std::int32_t, DataType>;

    OracleIdentifier();

    // The process's table, made on first use; never freed. Callers that change it take a copy.
    static const OracleIdentifier *Singleton();

    // The entry of the whole name, case ignored. A name the table lacks is a national text
    // (130, string) when the protocol has capability 254, else (1, unknown).
    TypeInfo GetTypeInfo(const IProtocol *protocol, const TString &typeName) const;

private:
    std::unordered_map<TString, TypeInfo> m_types;
};
