#pragma once

#include "platform/cordata/AttributeMap.h"

#include <utility>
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

// The steps every connector's connection-string builder follows, in order:
// 1. the known keys: the four every builder keeps (the class, the protocol customisations, the
//    extras, the initial SQL), the connector's own, then the impersonation keys;
// 2. the driver settings, in the order of the parts, the driver first (Set…);
// 3. the extras (ODBCConstants::attrODBCConnectStringExtras) merged: a setting the extras name
//    takes the extras' value, so that the extras may replace any key, DRIVER too (each replacement
//    is logged by key; the link still refuses what Connectivity refuses: FILEDSN, SAVEFILE, a
//    DRIVER that is not installed, a DSN that is not listed);
// 4. one part per setting (ODBCProtocol::FormatKeyValuePair, braces where the value needs them);
// 5. the remaining extras, unchanged, as the last part when there are any;
// 6. the attributes restricted to the known keys (ODBCProtocol::RestrictConnectionInfo).
// Attributes are read as the map's subscript reads them: a missing one is added empty and its
// pair is still written. A failure (malformed extras, a NUL in a value) throws before any part is
// appended.
class ODBCDSBuilder
{
public:
    ODBCDSBuilder(AttributeMap &attributes, std::vector<const char16_t *> connectorKeys);

    const std::vector<const char16_t *> &GetKnownKeys() const { return m_knownKeys; }
    // The attribute's value (added empty when missing).
    const TString &Attribute(const char16_t *key) { return m_attributes[key]; }

    // The DRIVER setting as the connector writes it: a located name, or one the connector braced
    // (BraceDriverName). A braced value passes as it is.
    void SetDriver(const TString &driver);
    void Set(const TString &driverKey, const TString &value);
    void SetFromAttribute(const TString &driverKey, const char16_t *attribute) { Set(driverKey, Attribute(attribute)); }
    void SetFromAttributes(const std::vector<ODBCDSKey> &keys);

    // Steps 3 to 6; parts are appended to the list.
    void Build(std::vector<TString> &parts);

private:
    AttributeMap &m_attributes;
    std::vector<const char16_t *> m_knownKeys;
    std::vector<std::pair<TString, TString>> m_settings;
};

// "{" + name + "}" with every '}' doubled, so that a name with braces or ';' stays one value; an
// empty name (no driver found) stays empty.
TString BraceDriverName(const TString &name);

// The builder of the generic classes: the driver braced, each key with its attribute's value, and
// the further known keys.
void BuildODBCConnectString(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver,
    const std::vector<ODBCDSKey> &keys, std::vector<const char16_t *> furtherKnownKeys = {});
