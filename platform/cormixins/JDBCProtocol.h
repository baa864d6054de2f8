#pragma once

#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cormixins/UnavailableProtocol.h"

#include <functional>
#include <unordered_map>

// The JDBC protocol base. urlBuilder turns the attributes into the JDBC URL (it may change them);
// propertiesBuilder, when given, into the connection properties handed to the driver beside it.
// Neither result is logged: both may carry credentials.
class JDBCProtocol : public UnavailableProtocol
{
public:
    using URLBuilder = std::function<TString(AttributeMap &attributes)>;
    using Properties = std::unordered_map<TString, TString>;
    using PropertiesBuilder = std::function<Properties(AttributeMap &attributes)>;

    JDBCProtocol(const AttributeMap &attributes, const URLBuilder &urlBuilder,
        const PropertiesBuilder &propertiesBuilder = PropertiesBuilder());

    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static bool MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right);
    // No JDBC driver is installed here: the list is empty.
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
    // A protocol that cannot connect has nothing a customisation could change: none.
    static std::set<TString> ListAllowableCustomizations() { return {}; }
};
