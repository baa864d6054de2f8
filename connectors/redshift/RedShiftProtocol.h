#pragma once

#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/redshift/RedShiftDriverResolver.h"

#include <set>
#include <vector>

// The RedShift connector's ODBC protocol, over Amazon's driver or a PostgreSQL driver (whichever
// RedShiftDriverResolver chose). The factory learns the cluster's node layout and reconnects
// once with the fetch size for it.
class RedShiftProtocol : public ConnectorProtocol
{
public:
    explicit RedShiftProtocol(const AttributeMap &attributes);

    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    RefCntPtr<TupleSource> EnumerateTables(const AttributeMap &attributes) override;
    void ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    // A table asked for without a schema may be a session's temporary one: with capability 255
    // its schema is looked up first (SetSchemaForTempTable).
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using ConnectorProtocol::ReadMetadataImpl;
    // Sets the schema attribute to the schema the enumeration (system and temporary tables
    // included) names for the table attribute; the last one found wins, a failed search keeps the
    // map as it is.
    void SetSchemaForTempTable(AttributeMap &attributes);
    void SetAllowableCustomizations() override;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static bool IsSingleNode(RefCntPtr<RedShiftProtocol> protocol, const AttributeMap &attributes);
    static void RedShiftConnectionStringBuilder(AttributeMap &attributes, std::vector<TString> &parts,
        const RedShiftDriverResolver::DriverLocatorInterface &locator);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static bool MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right);
    static std::set<TString> ListAllowableCustomizations();

    // pg_internal, pg_toast, pg_temp and pg_temp_N (as written) are not listed.
    static bool IsHiddenSchema(const TString &name);
    // The trigger arguments of psqlodbc's bytea text: count zero-terminated strings, or nothing
    // when the text is not hexadecimal, has an odd length or holds fewer strings.
    static bool SplitTriggerArguments(const TString &hex, int count, std::vector<TString> &arguments);
    // One foreign-key record per column pair of a trigger's arguments; the referencing side is
    // named in the schema the caller asked about.
    static void AppendForeignKeys(const std::vector<TString> &arguments, const TString &schema, const TString &table,
        const TString &referencedSchema, const TString &referencedTable, std::vector<MetadataRecord> &records);
};
