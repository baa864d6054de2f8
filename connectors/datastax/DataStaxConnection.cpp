/*
 * Connects to DataStax servers through the Hive connector classes, changing the class attribute,
 * the capabilities, the driver and the way schemas are listed. The connection object holds only
 * settings, while the protocol object opens the ODBC link in its own constructor, with
 * DataStaxDSBuilder supplying the connection-string parts. The same builder serves
 * NormalizeConnectionInfo, so both work from one list of accepted attributes. Schema listing first
 * uses up a cache inherited from the base and asks the server only when that cache is empty.
 */
#include "connectors/datastax/DataStaxConnection.h"

#include "connectors/frame/CapabilitySetting.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/ReStringParser.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

namespace {

namespace DataStaxAttrs = DataConnectionAttrs;

} // namespace

DataStaxConnection::DataStaxConnection(const AttributeMap &attributes) : HiveConnection(attributes)
{
    // The base constructor has already run, so the class name and the capabilities below are laid
    // over what it set. Ids that occur twice in the list carry the same value both times; keep the
    // two entries equal when changing one.
    SetConnectionAttribute(DataStaxAttrs::attrClass, DataStaxConstants::valueClassAttr);
    // Against the Hive list: 304, 367, 368 and 308 stay as the base set them; 57, 136, 141 and 67
    // are added on.
    ApplyCapabilities(*this,
        {{17, false}, {20, true}, {9, true}, {11, true}, {26, false}, {27, false}, {147, true}, {289, true}, {51, true},
            {55, false}, {14, false}, {60, false}, {28, true}, {34, true}, {45, false}, {54, false}, {52, true},
            {53, false}, {63, true}, {64, false}, {66, true}, {73, true}, {77, false}, {78, true}, {79, true},
            {75, true}, {134, false}, {14, false}, {57, true}, {26, false}, {27, false}, {45, false}, {55, false},
            {54, false}, {53, false}, {136, true}, {141, true}, {66, true}, {67, true}, {73, true}});
}

RefCntPtr<DataConnection> DataStaxConnection::CloneImpl() const
{
    // The defaulted copy constructor is used, so the capability list above is not applied again to
    // a clone.
    return new DataStaxConnection(*this);
}

TString DataStaxConnection::GetTestV1SchemaName() const
{
    return TString(DataStaxConstants::sTestV1SchemaName);
}

TString DataStaxConnection::GetTestV1TablePrefix() const
{
    return TString(DataStaxConstants::sTestV1TablePrefix);
}

DataStaxProtocol::DataStaxProtocol(const AttributeMap &attributes)
{
    try {
        // Ids 164, 220, 214 and 240 stand in this list first as true and later as false, so their
        // outcome depends on the order of the entries. Do not sort the list or drop repeats.
        ConnectSelfBuilt(attributes, &DataStaxDSBuilder,
            {{148, true}, {149, false}, {75, true}, {164, true}, {220, true}, {214, true}, {240, true}, {57, true},
                {158, true}, {14, false}, {57, true}, {26, false}, {27, false}, {164, false}, {240, false},
                {220, false}, {214, false}});
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(u"DataStaxProtocol: Unable to connect to the datasource via ODBC."));
        // A constructor that throws never reaches its own destructor, but the base part is still
        // destroyed. The implementation is therefore emptied before the exception goes on to the
        // caller.
        SetImpl(RefCntPtr<ODBCProtocolImpl>());
        throw;
    }
    LogConnection();
}

void DataStaxProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    if (!SchemaCache().empty()) {
        // The cache serves one call: its content replaces whatever the caller's list held, and the
        // clear leaves it definitely empty after the move, so the next call queries the server.
        names = std::move(SchemaCache());
        SchemaCache().clear();
        return;
    }
    TString pattern = LookupString(attributes, DataStaxAttrs::attrSchema);
    // A pattern 'sales%' with its quotes becomes sales.* here. Other characters keep their
    // regular-expression meaning, so a dot matches any character.
    pattern.Replace(u"%", u".*");
    pattern.Replace(u"'", u"");
    const RefCntPtr<ReStringParser> parser(new ReStringParser(pattern, false, ReStringParser::QtRegularExpression));
    // Thrown outside the try block below, whose handler catches this same exception type and would
    // turn a bad pattern into the default schema.
    if (!pattern.empty() && !parser->IsValid())
        throw DataSourceException(TFormatString(u"The schema pattern \"%1\" is not a regular expression: %2")
                                      .arg(pattern)
                                      .arg(parser->GetErrorText()),
            DataSourceExceptionTypes::kGeneral);
    try {
        // Text only: a number or a NULL in the column names no schema.
        ReadTextColumn(TString(u"SHOW SCHEMAS"), QC_METADATA, names,
            [&](const TString &name) { return pattern.empty() || parser->match(name); });
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning,
            TFormatString(u"DataStaxProtocol::EnumerateSchemas Warning: Unable to enumerate schemas. Assuming %1 "
                          u"exists.")
                .arg(HiveConstants::valueDefaultSchema));
        names.push_back(HiveConstants::valueDefaultSchema);
    }
}

void DataStaxProtocol::DataStaxDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    std::vector<const char16_t *> known{DataStaxAttrs::attrClass, DataStaxAttrs::attrServer, DataStaxAttrs::attrPort,
        DataStaxAttrs::attrDatabase, DataStaxAttrs::attrInitialSQL, DataStaxAttrs::attrProtocolCustomizations};
    // Runs before RestrictConnectionInfo, which takes the same list to decide what stays in the
    // attributes.
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, known);
    // Formatted first, appended together: a refused value leaves no part behind.
    std::vector<TString> built{
        ODBCProtocol::FormatKeyValuePair(ODBCConnectStringConstants::KEY_DRIVER, DataStaxConstants::valueDriverName,
            ODBCConnectStringConstants::SPECIAL_CHARS, false),
        ODBCProtocol::FormatKeyValuePair(
            TString(u"HOST"), attributes[DataStaxAttrs::attrServer], ODBCConnectStringConstants::SPECIAL_CHARS, false),
        ODBCProtocol::FormatKeyValuePair(
            TString(u"PORT"), attributes[DataStaxAttrs::attrPort], ODBCConnectStringConstants::SPECIAL_CHARS, false)};
    parts.insert(parts.end(), built.begin(), built.end());
    ODBCProtocol::RestrictConnectionInfo(attributes, known);
}

void DataStaxProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&DataStaxDSBuilder>(attributes);
}

DriverBitness DataStaxProtocol::DetectDriverBitness(const AttributeMap &)
{
    // The match yields a pair, and only its second half, the bitness, is wanted here.
    return ODBCProtocol::MatchDriverForBitness<DataStaxProtocol>(TString(DataStaxConstants::valueDriverName)).second;
}
