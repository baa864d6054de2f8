/*
 * Collects driver settings from connection attributes and writes them as connection string parts.
 * The constructor gathers the known keys, the Set functions queue the settings in order, and Build
 * merges the extras, formats everything and trims the attributes. The builder holds a reference to
 * the caller's map, so the map must outlive it and is changed by it. BuildODBCConnectString runs
 * the whole sequence for connectors without special needs.
 */
#include "platform/cormixins/ODBCDSBuilder.h"

#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCProtocol.h"

ODBCDSBuilder::ODBCDSBuilder(AttributeMap &attributes, std::vector<const char16_t *> connectorKeys)
    : m_attributes(attributes)
    , m_knownKeys{DataConnectionAttrs::attrClass, DataConnectionAttrs::attrProtocolCustomizations,
          ODBCConstants::attrODBCConnectStringExtras, DataConnectionAttrs::attrInitialSQL}
{
    m_knownKeys.insert(m_knownKeys.end(), connectorKeys.begin(), connectorKeys.end());
    DataConnectionAuthentication::SetImpersonateAttributes(m_attributes, m_knownKeys);
}

void ODBCDSBuilder::SetDriver(const TString &driver)
{
    Set(ODBCConnectStringConstants::KEY_DRIVER, driver);
}

void ODBCDSBuilder::Set(const TString &driverKey, const TString &value)
{
    // Settings are appended without a search for an earlier one of the same key, and their order
    // becomes the order of the parts.
    m_settings.emplace_back(driverKey, value);
}

void ODBCDSBuilder::SetFromAttributes(const std::vector<ODBCDSKey> &keys)
{
    for (const ODBCDSKey &key : keys)
        SetFromAttribute(key.driverKey, key.attribute);
}

void ODBCDSBuilder::Build(std::vector<TString> &parts)
{
    TString extras = Attribute(ODBCConstants::attrODBCConnectStringExtras);
    // The settings are handed over as well because an extra naming one of them replaces its value;
    // what comes back is the text still to be appended.
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(m_attributes, m_settings, m_knownKeys, extras);

    // Formatting can throw, so the parts are built in a list of their own and the caller's list is
    // touched only once all have succeeded.
    std::vector<TString> built;
    for (const auto &[key, value] : m_settings)
        built.push_back(ODBCProtocol::FormatKeyValuePair(key, value, ODBCConnectStringConstants::SPECIAL_CHARS, false));
    if (!extras.empty())
        built.push_back(extras);
    parts.insert(parts.end(), built.begin(), built.end());
    // This comes last because the merge of the extras above still works on the full attributes.
    ODBCProtocol::RestrictConnectionInfo(m_attributes, m_knownKeys);
}

TString BraceDriverName(const TString &name)
{
    if (name.empty())
        return name;
    TString inner = name;
    // A single closing brace would end the braced value early: "My}Driver" becomes "{My}}Driver}".
    inner.replace(u"}", u"}}");
    return TString(u"{") + inner + u"}";
}

void BuildODBCConnectString(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver,
    const std::vector<ODBCDSKey> &keys, std::vector<const char16_t *> furtherKnownKeys)
{
    std::vector<const char16_t *> connectorKeys;
    // Each attribute that feeds a driver key also becomes a known key, so Build does not drop it
    // from the map.
    for (const ODBCDSKey &key : keys)
        connectorKeys.push_back(key.attribute);
    connectorKeys.insert(connectorKeys.end(), furtherKnownKeys.begin(), furtherKnownKeys.end());
    ODBCDSBuilder builder(attributes, std::move(connectorKeys));
    // The driver is queued first and so leads the string. With no driver found, the DRIVER setting
    // is still queued, with an empty value.
    builder.SetDriver(BraceDriverName(driver));
    builder.SetFromAttributes(keys);
    builder.Build(parts);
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
