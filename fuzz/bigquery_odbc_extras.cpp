#include "fuzz/FuzzTarget.h"

#include "connectors/infrastructure/BigQueryConnectionConfig.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <map>

// The OAuth values of a BigQuery connection, as a token reply or a stored data source brings them,
// go into the ODBC driver's extras each as one value of its own key, whatever they hold: the extras
// read back as exactly the values given, no other key among them. A value that no extras can hold
// is refused with a type 4 error.
COR_FUZZ_TARGET(bigquery_odbc_extras)
{
    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    auto part = [&parts](
                    std::size_t index) { return index < parts.size() ? TString::fromUtf8(parts[index]) : TString(); };
    const TString token = part(0);
    const TString clientId = part(1);
    const TString secret = part(2);
    AttributeMap attributes{{DataConnectionAttrs::attrClass, BigQueryConstants::valueClassAttr},
        {DataConnectionAttrs::attrName, u"leaf"},
        {BigQueryConstants::attrConnectionProtocol, BigQueryConstants::valueProtocolODBC},
        {OAuthConstants::ATTR_REFRESH_TOKEN, token}, {OAuthConstants::ATTR_CLIENT_ID, clientId},
        {OAuthConstants::ATTR_CLIENT_SECRET, secret}, {GAConstants::ATTR_PROJECT, part(3)}};
    const RefCntPtr<BigQueryConnectionConfig> config(new BigQueryConnectionConfig(nullptr, nullptr, TString(u"leaf")));
    try {
        config->SetSchemaName(attributes, part(4));
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "a refused value is of another type");
        return;
    }
    std::map<TString, TString> read;
    try {
        for (const ConnectStringPair &pair :
            ODBCConnectString::Parse(LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras))) {
            CorFuzz::Check(read.emplace(pair.key, pair.value).second, "a key given twice in the extras");
        }
    } catch (const DataSourceException &) {
        CorFuzz::Fail("the extras written do not read back");
    }
    std::map<TString, TString> expected{{TString(u"Description"), TString(u"Sample Simba BigQuery DSN")}};
    const std::pair<const char16_t *, TString> values[] = {{OAuthConstants::ATTR_REFRESH_TOKEN, token},
        {GAConstants::STR_MIXEDCASE_CLIENT_ID, clientId}, {GAConstants::STR_MIXEDCASE_CLIENT_SECRET, secret}};
    for (const auto &[key, value] : values) {
        if (!value.empty())
            expected.emplace(TString(key), value);
    }
    CorFuzz::Check(read == expected, "the extras are not the values given");
}
