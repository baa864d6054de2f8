#pragma once

#include "platform/cordata/ConnectionFormatterRegistries.h"

namespace Connect {

// The rows a class's property formatter adds, after the connection-type row with its type id.
enum class PropertyShape {
    // The class writes its rows itself (the formatter class defines FormatProperties).
    Own,
    // Server, server version, table.
    ServerTable,
    // Server, server version, database, table, user name.
    ServerDatabaseUser,
    // The MySQL family's: the same rows through MySQLFormatter::FormatCommonProperties.
    MySQLCommon,
    // Server, server version, table, user name.
    ServerTableUser,
    // As ServerDatabaseUser; the user name only under SQL Server's own sign-in.
    SQLServer,
};

// How a table is captioned: its leaf, with "(schema.leaf)" after it unless the schema is the
// connection's default one.
enum class TableCaption {
    // The platform's (DataClassFormatter, GenericODBCFormatter): the full name.
    Platform,
    GenericODBC,
    // The default schema is the connection's user name.
    UserSchema,
    // The default schema is the row's.
    DefaultSchema,
    // The row's default schema, and a hex-encoded leaf shown decoded.
    DecodedDefaultSchema,
};

// How the class writes its connection element: the platform's writer, or a copy of the attributes
// with entries dropped before the platform's element is written over it.
enum class ElementWriter {
    Platform,
    GenericODBC,
    // The extras, driver version, SSL mode and certificate when empty; the password; under the
    // unit-test flag the native ODBC choice and an empty character set.
    MySQLFamily,
    // The password; the extras when empty.
    PasswordAndEmptyExtras,
    // As PasswordAndEmptyExtras, an empty character set under the unit-test flag, and only for an
    // SQL connection (any other writes nothing).
    SQLConnectionOnly,
    // The password; the extras and SSL mode when empty.
    PasswordExtrasSSLMode,
    // SQL Server's: user name and password without its own sign-in, the empty optional settings.
    SQLServer,
    PasswordOnly,
    // The driver version when empty; the password.
    DriverVersionAndPassword,
};

enum class ConnectionNormaliser {
    // DataClassFormatter's.
    Platform,
    // An explicit yes for the native ODBC protocol compares as no attribute.
    MySQLFamily,
};

enum class ConnectionValidation {
    // GenericODBCFormatter's.
    GenericODBC,
    // DataClassValidator's.
    Platform,
};

// One row of the formatter table: what a connection class's formatter does, for the functions
// TableConnectionFormatter reads from it. A class with a function of its own defines it in its
// formatter class instead, and its row leaves that column as it is.
struct ConnectionFormatterRow
{
    const char16_t *connectionClass = nullptr;
    PropertyShape properties = PropertyShape::Own;
    // The value id of the connection-type row.
    StringId typeId = 0;
    TableCaption caption = TableCaption::GenericODBC;
    const char16_t *defaultSchema = nullptr;
    ElementWriter writer = ElementWriter::GenericODBC;
    ConnectionNormaliser normaliser = ConnectionNormaliser::Platform;
    ConnectionValidation validation = ConnectionValidation::GenericODBC;

    constexpr explicit ConnectionFormatterRow(const char16_t *className) : connectionClass(className) { }

    constexpr ConnectionFormatterRow Properties(PropertyShape shape, StringId connectionTypeId) const
    {
        ConnectionFormatterRow row = *this;
        row.properties = shape;
        row.typeId = connectionTypeId;
        return row;
    }
    constexpr ConnectionFormatterRow Caption(TableCaption rule, const char16_t *schema = nullptr) const
    {
        ConnectionFormatterRow row = *this;
        row.caption = rule;
        row.defaultSchema = schema;
        return row;
    }
    constexpr ConnectionFormatterRow Writer(ElementWriter elementWriter) const
    {
        ConnectionFormatterRow row = *this;
        row.writer = elementWriter;
        return row;
    }
    constexpr ConnectionFormatterRow Normaliser(ConnectionNormaliser rule) const
    {
        ConnectionFormatterRow row = *this;
        row.normaliser = rule;
        return row;
    }
    constexpr ConnectionFormatterRow Validation(ConnectionValidation rule) const
    {
        ConnectionFormatterRow row = *this;
        row.validation = rule;
        return row;
    }
};

} // namespace Connect
