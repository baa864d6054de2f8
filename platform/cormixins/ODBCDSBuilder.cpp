#include "platform/cormixins/ODBCDSBuilder.h"

#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCProtocol.h"

#include <utility>

void BuildODBCConnectString(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver,
    const std::vector<ODBCDSKey> &keys, std::vector<const char16_t *> furtherKnownKeys)
{
    std::vector<const char16_t *> knownKeys{DataConnectionAttrs::attrClass,
        DataConnectionAttrs::attrProtocolCustomizations, ODBCConstants::attrODBCConnectStringExtras,
        DataConnectionAttrs::attrInitialSQL};
    for (const ODBCDSKey &key : keys)
        knownKeys.push_back(key.attribute);
    knownKeys.insert(knownKeys.end(), furtherKnownKeys.begin(), furtherKnownKeys.end());
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, knownKeys);

    TString bracedDriver;
    if (!driver.empty()) {
        TString inner = driver;
        inner.replace(u"}", u"}}");
        bracedDriver = TString(u"{") + inner + u"}";
    }
    std::vector<std::pair<TString, TString>> settings;
    settings.emplace_back(ODBCConnectStringConstants::KEY_DRIVER, bracedDriver);
    for (const ODBCDSKey &key : keys)
        settings.emplace_back(key.driverKey, attributes[key.attribute]);

    TString extras = attributes[ODBCConstants::attrODBCConnectStringExtras];
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, settings, knownKeys, extras);

    for (const auto &[key, value] : settings)
        parts.push_back(ODBCProtocol::FormatKeyValuePair(key, value, ODBCConnectStringConstants::SPECIAL_CHARS, false));
    if (!extras.empty())
        parts.push_back(extras);
    ODBCProtocol::RestrictConnectionInfo(attributes, knownKeys);
}

const std::vector<ODBCDSKey> &StandardServerKeys()
{
    static const std::vector<ODBCDSKey> keys{
        {ODBCConnectStringConstants::KEY_SERVER, DataConnectionAttrs::attrServer},
        {ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort},
        {ODBCConnectStringConstants::KEY_DATABASE, DataConnectionAttrs::attrDatabase},
        {ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername},
        {ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword},
    };
    return keys;
}
