/*
 * Carries out what a formatter row states: property rows, table captions, the connection element,
 * normalising and validation. Each function in formatterrows takes the row first, branches on one
 * of its columns, and hands the platform and generic ODBC choices to DataClassFormatter,
 * DataClassValidator or GenericODBCFormatter. The other writers share one path: copy the
 * connection's attributes, strip secrets from the extras, drop entries, then write what remains.
 * The helpers above them hold the row lists and the dropping rules. At the end stand the few
 * functions that belong to single formatter classes, of which MySQLFormatter's also serves the
 * table.
 */
#include "connectors/infrastructure/ConnectionFormatters.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/HexEncodedString.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataClassValidator.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/IDataConnectionModel.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/TFormatString.h"

#include <initializer_list>
#include <optional>

namespace {

using Connect::ConnectionFormatterRow;
using Connect::ElementWriter;
using Connect::PropertyShape;
using Connect::TableCaption;

// Names the rows a list can hold. AddPropertyRow pairs each with its label and the place its value
// comes from, so a new kind needs an enumerator here and a case there.
enum class PropertyRow { Server, ServerVersion, Database, Table, UserName };

// The order in these arrays is the order in which the rows are added, after the connection type.
constexpr PropertyRow kServerTablePropertyRows[] = {
    PropertyRow::Server, PropertyRow::ServerVersion, PropertyRow::Table};
// Used twice: directly for ServerDatabaseUser, and by MySQLFormatter::FormatCommonProperties for
// the MySQL family. An edit here changes both.
constexpr PropertyRow kCommonPropertyRows[] = {
    PropertyRow::Server, PropertyRow::ServerVersion, PropertyRow::Database, PropertyRow::Table, PropertyRow::UserName};
constexpr PropertyRow kServerTableUserPropertyRows[] = {
    PropertyRow::Server, PropertyRow::ServerVersion, PropertyRow::Table, PropertyRow::UserName};
// SQL Server's user name row depends on its sign-in.
constexpr PropertyRow kSQLServerPropertyRows[] = {
    PropertyRow::Server, PropertyRow::ServerVersion, PropertyRow::Database, PropertyRow::Table};

// A value the model answers empty is still a row.
void AddPropertyRow(ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection, PropertyRow row)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point to
    // one that was added without a row.
    switch (row) {
    case PropertyRow::Server:
        properties.AddProperty(PropertyLabels::kServer, connection.GetServerName());
        return;
    case PropertyRow::ServerVersion:
        properties.AddProperty(PropertyLabels::kServerVersion, connection.GetServerVersionString());
        return;
    case PropertyRow::Database:
        properties.AddProperty(PropertyLabels::kDatabase, connection.GetCatalogName());
        return;
    case PropertyRow::Table:
        // The table's text is made from the whole connection, not from a single attribute as the
        // user name is.
        properties.AddProperty(PropertyLabels::kTable, ConnectionPropertyFormatter::FormatRelationProperty(connection));
        return;
    case PropertyRow::UserName:
        properties.AddProperty(
            PropertyLabels::kUserName, connection.GetConnectionAttribute(DataConnectionAttrs::attrUsername));
        return;
    }
}

// Taking the array by reference lets the compiler deduce its length, so lists of three, four and
// five rows all work without a count that could fall out of step.
template<std::size_t count>
void AddPropertyRows(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection, const PropertyRow (&rows)[count])
{
    for (const PropertyRow row : rows)
        AddPropertyRow(properties, connection, row);
}

// Shared by the property rows and the element writer, so that a connection that shows a user name
// is also one whose element may carry it.
bool HasSQLServerSignIn(const TString &authentication)
{
    // The class name doubles as the authentication value for SQL Server's own sign-in. The match
    // is against that one value; any other counts as integrated sign-in, an empty one included.
    return authentication == SQLServerConstants::valueClassAttr;
}

// Removes the attribute only when it is present and empty. A missing key or a value with text
// leaves the map untouched, so the call can be repeated or made in any order with the others.
void DropAttributeIfEmpty(AttributeMap &attributes, const char16_t *key)
{
    const auto found = attributes.find(TString(key));
    if (found != attributes.end() && found->second.isEmpty())
        attributes.erase(found);
}

// Erases the whole attribute instead of blanking it, so the element has no password entry at all.
// Erasing a key that isn't there does nothing.
void DropPassword(AttributeMap &attributes, const DataConnectionFormatter &formatter)
{
    if (!formatter.GetIncludeSecureInfo())
        attributes.erase(TString(DataConnectionAttrs::attrPassword));
}

// Asked anew at each call, so a flag changed between two writes takes effect on the second.
bool WritingForUnitTests()
{
    return AppConfig::GetInstance().GetUnitTestFlag();
}

// The attribute is present with a value other than those given.
bool HasValueOtherThan(
    const AttributeMap &attributes, const char16_t *key, std::initializer_list<const char16_t *> values)
{
    const auto found = attributes.find(TString(key));
    if (found == attributes.end())
        return false;
    // One match is enough to answer false. With the list of an empty string and valueNoAttr, an
    // empty attribute gives false and valueYesAttr gives true.
    for (const char16_t *value : values) {
        if (found->second == value)
            return false;
    }
    return true;
}

void DropMySQLFamilyEntries(AttributeMap &attributes, const DataConnectionFormatter &formatter)
{
    // The extras have already had their secrets removed by OutputConnection when the document
    // excludes secure information, so this also catches extras that became empty that way.
    DropAttributeIfEmpty(attributes, ODBCConstants::attrODBCConnectStringExtras);
    DropAttributeIfEmpty(attributes, DataConnectionAttrs::attrExpectedDriverVersion);
    // Under the flag an empty native protocol value is dropped too, since only valueNoAttr is
    // listed as one to keep. DropSQLServerEntries keeps the empty one.
    if (WritingForUnitTests()) {
        if (HasValueOtherThan(
                attributes, DataConnectionAttrs::attrNativeODBCProtocol, {DataConnectionAttrs::valueNoAttr}))
            attributes.erase(TString(DataConnectionAttrs::attrNativeODBCProtocol));
        DropAttributeIfEmpty(attributes, DataConnectionAttrs::attrSourceCharset);
    }
    DropAttributeIfEmpty(attributes, DataConnectionAttrs::attrSSLMode);
    DropAttributeIfEmpty(attributes, DataConnectionAttrs::attrSSLCert);
    DropPassword(attributes, formatter);
}

void DropSQLServerEntries(AttributeMap &attributes, const DataConnectionFormatter &formatter)
{
    // This settles the password for SQL Server's own sign-in; the next step overrides it for
    // integrated sign-in. With own sign-in and no secure information, the user name stays and the
    // password goes. With integrated sign-in both go, whatever the secure setting.
    DropPassword(attributes, formatter);
    // Integrated sign-in: the element names no account, even in a document with secure information.
    if (!HasSQLServerSignIn(LookupString(attributes, DataConnectionAttrs::attrAuthentication))) {
        attributes.erase(TString(DataConnectionAttrs::attrUsername));
        attributes.erase(TString(DataConnectionAttrs::attrPassword));
    }
    // Only empty settings are dropped. An isolation level or SSL mode with a value is written as
    // it stands.
    for (const char16_t *key : {DataConnectionAttrs::attrWorkgroupAuthMode, DataConnectionAttrs::attrImpersonateUser,
             DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrMinimumDriverVersion,
             DataConnectionAttrs::attrIsolationLevel, ODBCConstants::attrODBCConnectStringExtras,
             DataConnectionAttrs::attrSSLMode})
        DropAttributeIfEmpty(attributes, key);
    if (WritingForUnitTests() &&
        HasValueOtherThan(
            attributes, DataConnectionAttrs::attrNativeODBCProtocol, {u"", DataConnectionAttrs::valueNoAttr}))
        attributes.erase(TString(DataConnectionAttrs::attrNativeODBCProtocol));
}

// The writer's copy without what the row drops; false when the row writes no element.
bool DropEntries(ElementWriter writer, AttributeMap &attributes, const DataConnectionFormatter &formatter,
    const IDataConnectionModel &connection)
{
    // Works on the caller's copy and reports whether to write it. The order of the drops within a
    // case doesn't matter, as each touches different keys.
    switch (writer) {
    case ElementWriter::MySQLFamily:
        DropMySQLFamilyEntries(attributes, formatter);
        return true;
    case ElementWriter::PasswordAndEmptyExtras:
        DropPassword(attributes, formatter);
        DropAttributeIfEmpty(attributes, ODBCConstants::attrODBCConnectStringExtras);
        return true;
    case ElementWriter::SQLConnectionOnly:
        DropPassword(attributes, formatter);
        DropAttributeIfEmpty(attributes, ODBCConstants::attrODBCConnectStringExtras);
        if (WritingForUnitTests())
            DropAttributeIfEmpty(attributes, DataConnectionAttrs::attrSourceCharset);
        // The entries are dropped before this answer, which is harmless for a connection that
        // isn't an SQL one: the copy is then discarded.
        return connection.IsASQLConnection();
    case ElementWriter::PasswordExtrasSSLMode:
        DropPassword(attributes, formatter);
        DropAttributeIfEmpty(attributes, ODBCConstants::attrODBCConnectStringExtras);
        DropAttributeIfEmpty(attributes, DataConnectionAttrs::attrSSLMode);
        return true;
    case ElementWriter::SQLServer:
        DropSQLServerEntries(attributes, formatter);
        return true;
    case ElementWriter::PasswordOnly:
        DropPassword(attributes, formatter);
        return true;
    case ElementWriter::DriverVersionAndPassword:
        DropAttributeIfEmpty(attributes, DataConnectionAttrs::attrExpectedDriverVersion);
        DropPassword(attributes, formatter);
        return true;
    // OutputConnection handles these two before it makes a copy, so reaching them here is a
    // programming error and ends in the exception below. A new writer needs its own case above.
    case ElementWriter::Platform:
    case ElementWriter::GenericODBC:
        break;
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"a writer that drops entries"));
}

// The schema a caption leaves out; none when the connection names no user for a user schema.
std::optional<TString> DefaultSchemaOf(const ConnectionFormatterRow &row, const AttributeMap &attributes)
{
    if (row.caption == TableCaption::UserSchema) {
        // A missing attribute gives no default schema, while one that is present but empty gives
        // an empty schema. The captions come out the same, because a real schema name doesn't
        // equal an empty one.
        const auto user = attributes.find(TString(DataConnectionAttrs::attrUsername));
        return user == attributes.end() ? std::nullopt : std::optional<TString>(user->second);
    }
    // Caption's schema argument is null unless given, so this catches a row that chose a
    // default-schema rule without naming the schema.
    COR_CHECK(row.defaultSchema);
    return TString(row.defaultSchema);
}

} // namespace

namespace Connect::formatterrows {

// The caller must not add the connection-type row itself, as it is added here ahead of the shape's
// rows. A ServerTable class thus ends up with four rows: type, server, server version and table.
void FormatProperties(
    const ConnectionFormatterRow &row, ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    // A class whose row lists no rows writes them in its own FormatProperties.
    COR_CHECK(row.properties != PropertyShape::Own);
    properties.AddProperty(PropertyLabels::kConnectionType, row.typeId);
    switch (row.properties) {
    case PropertyShape::ServerTable:
        AddPropertyRows(properties, connection, kServerTablePropertyRows);
        return;
    case PropertyShape::ServerDatabaseUser:
        AddPropertyRows(properties, connection, kCommonPropertyRows);
        return;
    case PropertyShape::MySQLCommon:
        MySQLFormatter::FormatCommonProperties(properties, connection);
        return;
    case PropertyShape::ServerTableUser:
        AddPropertyRows(properties, connection, kServerTableUserPropertyRows);
        return;
    case PropertyShape::SQLServer:
        AddPropertyRows(properties, connection, kSQLServerPropertyRows);
        // Added after the fixed list, so the user name comes last, where the other shapes have it.
        // With integrated sign-in the row is left out, not shown empty.
        if (HasSQLServerSignIn(connection.GetConnectionAttribute(DataConnectionAttrs::attrAuthentication)))
            AddPropertyRow(properties, connection, PropertyRow::UserName);
        return;
    // The check at the top already rules this shape out; the case keeps the switch complete.
    case PropertyShape::Own:
        return;
    }
}

// Callers pass the connection's attributes because the user-schema rule reads the user name from
// them; the fixed-schema rules take theirs from the row.
TString FormatTableName(const ConnectionFormatterRow &row, const QualifiedName &table, const AttributeMap &attributes)
{
    if (row.caption == TableCaption::Platform)
        return DataClassFormatter::FormatTableName(table, attributes);
    if (row.caption == TableCaption::GenericODBC)
        return GenericODBCFormatter::FormatTableName(table, attributes);
    TString leaf = table.GetLeafValue();
    // A name of one part has no schema, so the caption is just its leaf.
    TString schema = table.GetCount() > 1 ? table.GetRootValue() : TString();
    const std::optional<TString> defaultSchema = DefaultSchemaOf(row, attributes);
    // The comparison ignores case: with the default schema public, both public.orders and
    // PUBLIC.orders become "orders". Without a default schema the table's own is kept.
    if (defaultSchema && schema.EqualsNoCase(*defaultSchema))
        schema.clear();
    // Decodes in place. It must come before both returns below, so that a caption with a schema
    // and one without show the same decoded leaf.
    if (row.caption == TableCaption::DecodedDefaultSchema)
        DecodeHexEncodedString(leaf, leaf);
    if (schema.isEmpty())
        return leaf;
    // The leaf is used twice: orders in the schema sales gives "orders (sales.orders)".
    return TFormatString(u"%1 (%2.%1)").arg(leaf).arg(schema);
}

// The rows with the platform's or the generic ODBC writer are passed on whole. The rest go through
// a copy, so what is dropped is missing from the document but not from the connection.
void OutputConnection(const ConnectionFormatterRow &row, DataConnectionFormatter &formatter,
    const IDataConnectionModel &connection, const XMLOutputContext &context)
{
    if (row.writer == ElementWriter::Platform) {
        DataClassFormatter::OutputConnection(formatter, connection, context);
        return;
    }
    if (row.writer == ElementWriter::GenericODBC) {
        GenericODBCFormatter::OutputConnection(formatter, connection, context);
        return;
    }
    AttributeMap attributes = connection.GetConnectionInfo();
    // First, so that extras left empty by it are dropped as empty ones.
    if (!formatter.GetIncludeSecureInfo())
        ConnectionSecrets::RemoveFromExtras(attributes);
    // A false answer, possible only for SQLConnectionOnly, means that nothing is written.
    if (DropEntries(row.writer, attributes, formatter, connection))
        formatter.OutputSQLConnection(attributes, true);
}

void NormaliseConnection(
    const ConnectionFormatterRow &row, const DOMElement &connectionElement, AttributeMap &attributes)
{
    // The platform's normaliser gets the element as well as the attributes; the MySQL branch below
    // works on the attributes alone.
    if (row.normaliser == ConnectionNormaliser::Platform) {
        DataClassFormatter::NormaliseConnection(connectionElement, attributes);
        return;
    }
    // Two documents that differ only by an explicit yes compare equal; the element is not read.
    const auto native = attributes.find(TString(DataConnectionAttrs::attrNativeODBCProtocol));
    // Only an explicit yes is removed. Any other value, an explicit no included, stays and is
    // compared.
    if (native != attributes.end() && native->second == DataConnectionAttrs::valueYesAttr)
        attributes.erase(native);
}

// The connection is taken by value and moved into whichever validator the row selects. Only one
// branch runs, so it is moved once, and it must not be used after either call.
RefCntPtr<DataSource> ValidateConnectionImpl(const ConnectionFormatterRow &row, NamespaceEditor &editor,
    AttributeMap &attributes, const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
    ValidatingConnector::Authenticator &authenticator)
{
    if (row.validation == ConnectionValidation::Platform)
        return DataClassValidator::ValidateConnectionImpl(
            editor, attributes, dataSource, std::move(connection), authenticator);
    return GenericODBCFormatter::ValidateConnectionImpl(
        editor, attributes, dataSource, std::move(connection), authenticator);
}

} // namespace Connect::formatterrows

// Hands the extract check to the platform's validator for classes that use this one. The
// connection comes last here, after the authenticator, whereas ValidateConnectionImpl takes them
// the other way round.
ValidatingConnector::ExtractAction Connect::ExtractFileValidation::ValidateExtractFile(NamespaceEditor &editor,
    AttributeMap &attributes, const RefCntPtr<DataSource> &dataSource,
    ValidatingConnector::Authenticator &authenticator, RefCntPtr<DataConnection> connection)
{
    return DataClassValidator::ValidateExtractFile(
        editor, attributes, dataSource, authenticator, std::move(connection));
}

// Adds the five common rows without the connection type, so a caller must add the type row first,
// as formatterrows::FormatProperties does for MySQLCommon.
void MySQLFormatter::FormatCommonProperties(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    AddPropertyRows(properties, connection, kCommonPropertyRows);
}

// Takes the place of the table's FormatProperties, whose check excludes the shape Own. The type id
// still comes from the class's row, and the server attribute is shown under the SharePoint site
// label. The platform's own properties follow, so they stand below these two rows.
void SharepointListsFormatter::FormatProperties(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    properties.AddProperty(PropertyLabels::kConnectionType, Row().typeId);
    properties.AddProperty(
        PropertyLabels::kSharePointSite, connection.GetConnectionAttribute(DataConnectionAttrs::attrServer));
    DataClassFormatter::FormatProperties(properties, connection);
}
