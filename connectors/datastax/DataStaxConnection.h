#pragma once

#include "connectors/hive/HiveConnection.h"
#include "connectors/hive/HiveProtocol.h"

// The DataStax connector: a thin Hive-family member over its one named driver, with its own
// capabilities and test data set. Everything else (connect line "Hive", dialect by version, the
// server-type check) is the Hive base's.
class DataStaxConnection : public HiveConnection
{
public:
    explicit DataStaxConnection(const AttributeMap &attributes);
    DataStaxConnection(const DataStaxConnection &other) = default;

    TString GetTestV1SchemaName() const override;
    TString GetTestV1TablePrefix() const override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
};

// Builds and connects itself in the Hive form; lists schemas through "SHOW SCHEMAS" filtered by a
// regular expression made of the schema pattern.
class DataStaxProtocol : public HiveProtocol
{
public:
    explicit DataStaxProtocol(const AttributeMap &attributes);

    // The cache a count filled, once; else the server's schemas whose whole name the pattern
    // matches ("%" as ".*", quotes dropped), all of them for an empty pattern. A failing query
    // gives the default schema; a pattern that is no expression is refused (type 4).
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    TString GetWildcardPattern() const override { return TString(u".*"); }

    // DRIVER (the named driver as it stands), HOST and PORT; nothing else reaches the driver, and
    // the extras are dropped from the attributes.
    static void DataStaxDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    // The bitness of the named driver; the attributes are not read.
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
