#include "fuzz/FuzzTarget.h"

#include "connectors/hive/ClouderaHiveConnection.h"
#include "connectors/hive/HiveServerDriverResolver.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <set>

// The old Cloudera drivers' connection string of a data source's server, port, kind and extras
// (parts separated by NUL): the builder's own parts read back as one pair each of the keys it
// writes, the server and port as given, whatever the extras set for the type and the user.
COR_FUZZ_TARGET(cloudera_old_driver_string)
{
    namespace Attrs = DataConnectionAttrs;
    const std::vector<std::string_view> inputs = CorFuzz::SplitAtNul(data, size);
    auto input = [&inputs](std::size_t index) {
        return index < inputs.size() ? TString::fromUtf8(inputs[index]) : TString();
    };
    const TString server = input(0);
    const TString port = input(1);
    const TString extras = input(3);
    AttributeMap attributes{{Attrs::attrClass, HiveConstants::valueClassAttr}, {Attrs::attrServer, server},
        {Attrs::attrPort, port}, {Attrs::attrConnectionType, input(2).empty() ? u"1" : HiveConstants::valueImpala},
        {ODBCConstants::attrODBCConnectStringExtras, extras}};
    const RefCntPtr<HiveServerDriverResolver> resolver =
        HiveServerDriverResolver::CreateResolver(TString(HiveConstants::valueImpala),
            DataConnectionDiagnostics::DriverDetails{
                VersionNumber(1, 2, 0), TString(HiveConstants::valueImpalaDriverName), 0, false, 1});
    std::vector<TString> parts;
    try {
        ClouderaHiveProtocol::ClouderaDSBuilder(attributes, parts, resolver.get());
    } catch (const DataSourceException &refused) {
        CorFuzz::Check(refused.GetType() == 4, "refused extras are of another type");
        return;
    }
    const std::set<TString> keys{u"DRIVER", u"HOST", u"PORT", HiveConstants::valueKeyType, HiveConstants::valueKeyUser};
    CorFuzz::Check(parts.size() >= 3, "the driver, host and port are not all written");
    // The type and the user follow the port; the extras the builder does not read come last, and
    // never under those two keys, which it takes from them.
    std::size_t own = 3;
    const auto keyOf = [&parts](std::size_t index) { return parts[index].section(u'=', 0, 0); };
    if (own < parts.size() && keyOf(own) == HiveConstants::valueKeyType) {
        ++own;
        if (own < parts.size() && keyOf(own) == HiveConstants::valueKeyUser)
            ++own;
    }
    CorFuzz::Check(parts.size() - own <= 1, "more than the extras follow the builder's parts");
    for (std::size_t index = 0; index < own; ++index) {
        ConnectStringPairs read;
        try {
            read = ODBCConnectString::Parse(parts[index]);
        } catch (const DataSourceException &) {
            CorFuzz::Fail("a part the builder wrote does not read back");
        }
        CorFuzz::Check(read.size() == 1 && keys.count(read.front().key), "a part is not one pair of a key it writes");
        if (index == 1)
            CorFuzz::Check(read.front().key == u"HOST" && read.front().value == server, "the server changed");
        if (index == 2)
            CorFuzz::Check(read.front().key == u"PORT" && read.front().value == port, "the port changed");
    }
}
