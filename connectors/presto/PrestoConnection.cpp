/*
 * Connects to Presto over ODBC by reusing the Hive connection and protocol with Presto's own
 * dialect, capability switches and connect string. The resolver supplies the driver, and
 * PrestoProtocol hands ConnectHive a builder bound to that driver's name. The builder fills the
 * connect string parts and also changes the attribute map it is given, which
 * NormalizeConnectionInfo relies on. The resolver is the one object shared across the process.
 */
#include "connectors/presto/PrestoConnection.h"

#include "connectors/presto/PrestoDialect.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corsys/TFormatString.h"

#include <map>

namespace {

namespace PrestoAttrs = DataConnectionAttrs;

constexpr const char16_t *kTimeZoneKey = u"TimeZoneID";

// The schema filter as one SQL literal, whatever quotes it holds.
TString PrestoLiteral(TString text)
{
    // Doubling keeps a quote inside the literal: o'x becomes 'o''x'. The characters % and _ are
    // left alone, so they still work as LIKE wildcards.
    text.replace(u"'", u"''");
    return TString(u"'") + text + u"'";
}

} // namespace

PrestoConnection::PrestoConnection(const AttributeMap &attributes)
    : HiveConnection(attributes, PrestoDialect::Singleton())
{
    // Runs after the Hive base constructor has finished, so the class name and the capability
    // switches are applied on top of what that set up.
    SetConnectionAttribute(PrestoAttrs::attrClass, PrestoConstants::valueClassAttr);
    ApplyCapabilities(*this,
        {{58, true}, {135, false}, {258, true}, {259, true}, {17, false}, {20, true}, {9, true}, {11, true},
            {26, false}, {27, false}, {14, false}, {289, false}, {51, true}, {55, true}, {69, true}, {60, false},
            {28, true}, {34, true}, {45, false}, {54, false}, {52, true}, {53, true}, {63, true}, {64, true},
            {66, true}, {73, true}, {77, false}, {78, true}, {79, true}, {75, true}, {134, false}, {367, true},
            {368, false}, {308, true}});
}

RefCntPtr<DataConnection> PrestoConnection::CloneImpl() const
{
    return new PrestoConnection(*this);
}

const BaseDialect *PrestoConnection::GetDialectForVersion(const VersionNumber &)
{
    return PrestoDialect::Singleton();
}

ProtocolRef PrestoConnection::ConnectImpl(bool reconnect)
{
    // The qualifier is needed: an unqualified call would enter this same override again without
    // end, and naming HiveConnection would bring back the Hive connect.
    return ConnectorConnection::ConnectImpl(reconnect);
}

PrestoProtocol::PrestoProtocol(const AttributeMap &attributes)
    : PrestoProtocol(attributes, PrestoDriverResolver::GetCurrentDriver())
{ }

PrestoProtocol::PrestoProtocol(const AttributeMap &attributes, const DriverInfo &driver)
{
    // The name is copied into the lambda, so the builder has its own string and no reference to
    // the driver argument. Binding it here makes the connect string name the candidate being
    // tried; PrestoDSBuilder would ask the resolver for its current driver instead.
    const TString name = driver.name;
    ConnectHive(attributes,
        [name](AttributeMap &working, std::vector<TString> &parts) { PrestoDSBuilderFor(working, parts, name); },
        {{14, false}, {205, true}, {204, false}, {207, true}, {220, false}, {214, false}, {158, true}, {164, false},
            {149, false}, {240, false}, {248, true}, {148, true}, {57, true}, {141, true}, {62, false}, {246, true},
            {75, true}, {26, false}, {27, false}, {258, true}, {259, true}});
}

void PrestoProtocol::InitSession()
{
    SQLODBCProtocol::InitSession();
}

void PrestoProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    // A cached list is used up by one call: it replaces the contents of names, without applying
    // the schema filter, and the next call queries the server. The clear after the move is needed
    // because a moved-from vector has no guaranteed contents.
    if (!SchemaCache().empty()) {
        names = std::move(SchemaCache());
        SchemaCache().clear();
        return;
    }
    try {
        const TString pattern = LookupString(attributes, PrestoAttrs::attrSchema);
        // Without a filter the plain command is enough; a filter such as web% gives the second
        // form, ending in LIKE 'web%'.
        const TString statement = pattern.empty()
            ? TString(u"SHOW SCHEMAS")
            : TString(u"SELECT schema_name FROM information_schema.schemata WHERE schema_name LIKE ") +
                PrestoLiteral(pattern);
        for (const TString &name : ReadTextColumn(statement, QC_UNSPECIFIED))
            names.push_back(name);
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning,
            TFormatString(
                u"PrestoProtocol::EnumerateSchemas: Warning: Unable to enumerate schemas. Assuming %1 exists.")
                .arg(u"default"));
        // A failed query is not passed on as an error, so the caller still gets one schema name to
        // work with.
        names.push_back(TString(u"default"));
    }
}

void PrestoProtocol::PrestoDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    PrestoDSBuilderFor(attributes, parts, PrestoDriverResolver::GetCurrentDriver().name);
}

void PrestoProtocol::PrestoDSBuilderFor(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver)
{
    // The same list goes to the impersonation setup, the extras processing and the final
    // restriction, in that order, so an attribute this builder comes to depend on has to be
    // considered here too.
    std::vector<const char16_t *> known{PrestoAttrs::attrClass, PrestoAttrs::attrServer, PrestoAttrs::attrPort,
        PrestoAttrs::attrDatabase, PrestoAttrs::attrInitialSQL, PrestoAttrs::attrProtocolCustomizations,
        ODBCConstants::attrODBCConnectStringExtras, PrestoAttrs::attrAuthentication, PrestoAttrs::attrUsername};
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, known);
    // Starting values that the customization extras may override, which is why driver, user name
    // and time zone are read back from this map below. Server, port and catalog come straight from
    // the attributes.
    std::map<TString, TString> settings{{ODBCConnectStringConstants::KEY_DRIVER, driver},
        {PrestoAttrs::attrUsername, LookupString(attributes, PrestoAttrs::attrUsername)},
        {kTimeZoneKey, TString(u"UTC")}};
    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, settings, known, extras);

    // Read only after the extras are processed, since an override shows up as a difference from
    // the driver passed in. The braces around the name are the ODBC way to delimit a value.
    const TString localDriver = settings[ODBCConnectStringConstants::KEY_DRIVER];
    AppendPair(parts, ODBCConnectStringConstants::KEY_DRIVER, TFormatString(u"{%1}").arg(localDriver));
    if (localDriver != driver)
        LogMessage(TLog::Information,
            TString(u"PrestoProtocol::PrestoDSBuilder") +
                u" Detected driver override in connect string customization. Detected driver: " + driver +
                u". Driver override: " + localDriver);
    AppendPair(parts, TString(u"HOST"), LookupString(attributes, PrestoAttrs::attrServer));
    AppendPair(parts, ODBCConnectStringConstants::KEY_PORT, LookupString(attributes, PrestoAttrs::attrPort));
    AppendPair(parts, ODBCConnectStringConstants::KEY_UID, settings[PrestoAttrs::attrUsername]);
    AppendPair(parts, TString(u"CATALOG"), LookupString(attributes, PrestoAttrs::attrDatabase));
    AppendPair(parts, kTimeZoneKey, settings[kTimeZoneKey]);
    // Checked again because processing may have changed the text; whatever remains goes in as one
    // part after the pairs, and an empty string adds no part.
    if (!extras.empty())
        parts.push_back(extras);
    // Written to the caller's map, not to the connect string, and set before the restriction is
    // applied to that map.
    attributes[PrestoAttrs::attrAuthentication] = PrestoAttrs::valueYesAttr;
    ODBCProtocol::RestrictConnectionInfo(attributes, known);
}

DriverBitness PrestoProtocol::DetectDriverBitness(const AttributeMap &)
{
    // The answer depends on the resolver's current driver alone; the attributes play no part.
    return PrestoDriverResolver::GetCurrentDriver().bitness;
}

void PrestoProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The parts are thrown away: the call is made for what the builder does to attributes, so
    // normalizing and connecting treat them by the same rules.
    std::vector<TString> parts;
    PrestoDSBuilder(attributes, parts);
}

CandidateDriverResolver &PrestoDriverResolver::Get()
{
    // Made on first use (safely across threads) and kept until exit.
    static CandidateDriverResolver resolver({PrestoConstants::valueDriverNameFragment, u"PrestoDriverResolver",
        {PrestoConstants::sDriver0_9_9, PrestoConstants::valueDefaultDriverName, DriverBitness64, false}, nullptr});
    return resolver;
}

RefCntPtr<IProtocol> PrestoDriverResolver::NewProtocol(const AttributeMap &attributes)
{
    // The protocol type is a template argument, so the shared resolver can construct
    // PrestoProtocol objects for the drivers it tries.
    return Get().NewProtocolOf<PrestoProtocol>(attributes);
}

PrestoProtocol::DriverInfo PrestoDriverResolver::GetCurrentDriver()
{
    return Get().GetCurrentDriver();
}
