#pragma once

#include "platform/cormixins/OLEDBProtocol.h"

#include "platform/corcore/QualifiedName.h"
#include "platform/corquery/MetadataRecord.h"

#include <atomic>
#include <functional>

class AnalysisServicesDialect;
class XMLFormatter;

// What a cube level is, as the level records keep it in their remote type.
enum LevelType : int32_t {
    LevelType_Regular = 0,
    LevelType_All = 1,
    LevelType_Calculated = 2,
    LevelType_Time = 3,
};

// The OLE DB for OLAP (cube) protocol base: a session of a provider registered in this process,
// MDX queries and the read of a cube's metadata through overridable readers. Without the provider
// the constructor throws as every unavailable family does.
class ODBOProtocol : public OLEDBProtocol
{
public:
    // The provider the attribute attrProvider names.
    explicit ODBOProtocol(const AttributeMap &attributes);
    ODBOProtocol(const AttributeMap &attributes, const TString &providerName);

    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    // Creating and deleting cube databases needs the OLAP client as well: both throw as the
    // constructor does without a provider.
    static void CreateDatabase(const AttributeMap &attributes, const Collation &collation);
    static void DeleteDatabase(const AttributeMap &attributes);

    // The catalogs of the session.
    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    using ProtocolBase::ReadMetadataImpl;
    // The cube of the attributes (database, table name): dimensions, each followed by its hierarchies
    // and their levels (ReadHierarchies, ReadLevels), then the measures, ReadRemoteSets,
    // ReadGranularities and ReadProperties.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    // The MDX text's result rows.
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns) override;

    // The first row of the query's result, one value per property name (the column of that name,
    // NULL when the result has none), as the value type.
    virtual std::vector<DataValue> GetCellProperties(const AttributeMap &attributes, const TString &query,
        DataType valueType, const std::vector<TString> &propertyNames);
    // The hierarchies of the dimension, one request each.
    virtual void ReadHierarchies(
        const AttributeMap &attributes, const MetadataRecord &dimension, std::vector<MetadataRecord> &hierarchies);
    // The levels of the hierarchy, one request each.
    virtual void ReadLevels(const AttributeMap &attributes, const MetadataRecord &dimension, MetadataRecord &hierarchy,
        std::vector<MetadataRecord> &levels);
    virtual void ReadRemoteSets(const AttributeMap &attributes, std::vector<MetadataRecord> &records);
    virtual void ReadGranularities(const AttributeMap &attributes, std::vector<MetadataRecord> &records);
    virtual void ReadProperties(const AttributeMap &attributes, std::vector<MetadataRecord> &records);
    // The base keeps the provider's type.
    virtual void GetLevelType(
        AttributeMap &attributes, const MetadataRecord &hierarchy, const char16_t *levelUniqueName, LevelType &type);
    // The base keeps the name.
    virtual QualifiedName MakeUniqueName(MetadataRecordClass recordClass, QualifiedName name, bool unique);

    // The provider's LEVEL_TYPE (MDLEVEL_TYPE flags) as a level type.
    static LevelType LevelTypeFromODBO(int32_t odboLevelType);
    // The local name of a record, made unique among its class (MakeUniqueName with the flag on).
    QualifiedName MakeUniqueLocalName(MetadataRecordClass recordClass, const QualifiedName &name);

    // The cube dialect of the protocol's class; null for the bare base.
    virtual const AnalysisServicesDialect *GetDialect() const { return nullptr; }

    // Writes the metadata reads as XML into the log.
    static std::atomic<bool> m_bLogMetadata;

    static constexpr const char16_t *attrProvider = u"provider";

protected:
    // One row of a hierarchy or level rowset as its record, with the unique names it is filed under.
    using HierarchyRowFn = std::function<void(const TString &dimensionUniqueName, MetadataRecord &&hierarchy)>;
    using LevelRowFn = std::function<void(
        const TString &dimensionUniqueName, const TString &hierarchyUniqueName, MetadataRecord &&level)>;
    // The provider's refusal of the rowset (nothing read), or S_OK. Rows are logged into the
    // formatter when one is given.
    Com::HRESULT ReadHierarchyRowset(
        const std::vector<Com::Variant> &restrictions, const HierarchyRowFn &onRow, XMLFormatter *log = nullptr);
    Com::HRESULT ReadLevelRowset(const std::vector<Com::Variant> &restrictions, const LevelRowFn &onRow);
    // A hierarchy record as it is handed out: named under the dimension (unique among the
    // hierarchies), its parent the dimension, default when the dimension names it so.
    void FinishHierarchy(const MetadataRecord &dimension, MetadataRecord &hierarchy);
    // A level record as it is handed out: type through GetLevelType, named under the hierarchy, its
    // count moved to the hierarchy.
    void FinishLevel(const AttributeMap &attributes, MetadataRecord &hierarchy, MetadataRecord &level);
    // n restrictions, CATALOG_NAME and CUBE_NAME from the attributes, the others empty.
    static std::vector<Com::Variant> CubeRestrictions(const AttributeMap &attributes, size_t count);
};
