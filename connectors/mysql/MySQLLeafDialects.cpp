/*
 * Gives each connector of the MySQL family its dialect object. A constructor does nothing but hand
 * its base the connector's class name, and a Singleton passes a slot of its own to
 * DialectInstance::InitSingleton along with the class wanted. The three MySQL dialects share one
 * name and differ in their base; Aurora, Google Cloud SQL, MariaDB and MemSQL share one base and
 * differ in the name.
 */
#include "connectors/mysql/MySQLLeafDialects.h"

#include "connectors/dialects/DialectInstance.h"
#include "platform/cordatamodel/ConnectorConstants.h"

MySQL4Dialect::MySQL4Dialect() : MySQLBase4Dialect(TString(MySQLConstants::valueClassAttr))
{ }

MySQL4Dialect::~MySQL4Dialect() = default;

const MySQL4Dialect *MySQL4Dialect::Singleton()
{
    // Null until the first call, and local to this function. The slot is an untyped pointer, so
    // the compiler would not notice if two dialect classes were made to share one.
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MySQL4Dialect>(&slot);
}

MySQL41Dialect::MySQL41Dialect() : MySQLBase41Dialect(TString(MySQLConstants::valueClassAttr))
{ }

MySQL41Dialect::~MySQL41Dialect() = default;

const MySQL41Dialect *MySQL41Dialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MySQL41Dialect>(&slot);
}

MySQL41UnicodeDriverDialect::MySQL41UnicodeDriverDialect()
    : MySQLBase41UnicodeDriverDialect(TString(MySQLConstants::valueClassAttr))
{ }

MySQL41UnicodeDriverDialect::~MySQL41UnicodeDriverDialect() = default;

const MySQL41UnicodeDriverDialect *MySQL41UnicodeDriverDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MySQL41UnicodeDriverDialect>(&slot);
}

// Only the name sets this class apart from MySQL41UnicodeDriverDialect: a change to the common
// base reaches both, and the three connectors below as well.
AuroraDialect::AuroraDialect() : MySQLBase41UnicodeDriverDialect(TString(AuroraConstants::valueClassAttr))
{ }

AuroraDialect::~AuroraDialect() = default;

const AuroraDialect *AuroraDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<AuroraDialect>(&slot);
}

GoogleCloudSQLDialect::GoogleCloudSQLDialect()
    : MySQLBase41UnicodeDriverDialect(TString(GoogleCloudSQLConstants::valueClassAttr))
{ }

GoogleCloudSQLDialect::~GoogleCloudSQLDialect() = default;

const GoogleCloudSQLDialect *GoogleCloudSQLDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<GoogleCloudSQLDialect>(&slot);
}

MariaDBDialect::MariaDBDialect() : MySQLBase41UnicodeDriverDialect(TString(MariaDBConstants::valueClassAttr))
{ }

MariaDBDialect::~MariaDBDialect() = default;

const MariaDBDialect *MariaDBDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MariaDBDialect>(&slot);
}

MemSQLDialect::MemSQLDialect() : MySQLBase41UnicodeDriverDialect(TString(MemSQLConstants::valueClassAttr))
{ }

MemSQLDialect::~MemSQLDialect() = default;

const MemSQLDialect *MemSQLDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<MemSQLDialect>(&slot);
}
