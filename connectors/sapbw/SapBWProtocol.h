#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/cormixins/ODBOProtocol.h"
#include "platform/os/Registry.h"

#include <cstdint>
#include <list>
#include <unordered_map>
#include <unordered_set>

// The protocol of the SAP BW connector, over SAP's OLE DB for OLAP provider: the metadata read runs
// on a task and answers hierarchies and levels from one cube-wide read each; cell properties are
// fetched under a time-out; the variables and members of a cube are extended queries. The static
// checks tell whether a recent enough provider is installed, and in which bitness.
class SapBWProtocol : public ODBOProtocol
{
public:
    enum MetadataStatus : uint32_t {
        MD_NotRead = 0,
        MD_Available = 1,
        // The provider refused the cube-wide rowset: the base reads per dimension instead.
        MD_Unavailable = 2,
    };

    explicit SapBWProtocol(const AttributeMap &attributes);
    ~SapBWProtocol() override;

    void EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names) override;
    Collation GetCollation() override;
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &arguments) override;
    DataValue GetLastModifiedDateTime() override;
    using ODBOProtocol::ReadMetadataImpl;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    void ReadHierarchies(const AttributeMap &attributes, const MetadataRecord &dimension,
        std::vector<MetadataRecord> &hierarchies) override;
    void ReadLevels(const AttributeMap &attributes, const MetadataRecord &dimension, MetadataRecord &hierarchy,
        std::vector<MetadataRecord> &levels) override;
    void ReadRemoteSets(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    void ReadGranularities(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    void ReadProperties(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    std::vector<DataValue> GetCellProperties(const AttributeMap &attributes, const TString &query, DataType valueType,
        const std::vector<TString> &propertyNames) override;
    void GetLevelType(AttributeMap &attributes, const MetadataRecord &hierarchy, const char16_t *levelUniqueName,
        LevelType &type) override;
    QualifiedName MakeUniqueName(MetadataRecordClass recordClass, QualifiedName name, bool unique) override;
    const AnalysisServicesDialect *GetDialect() const override;

    // Before a protocol is made: a recent enough provider (or none at all) and the logon file's
    // search. Always true; a failure is raised.
    static bool CheckPrerequisites(const AttributeMap &attributes);
    // A provider older than 7.20 is a DataSourceException (type 2) carrying the attributes. The
    // version is read once per process.
    static void CheckProviderVersion(const AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static VersionNumber &ReadProviderVersion(VersionNumber &version);

    // The key's string value (an empty name is its default value); empty when it cannot be read.
    static TString ReadRegistryString(Os::HKEY key, const TString *valueName);

    // The states of the caches, for tests of a read's end.
    MetadataStatus GetHierarchiesStatus() const { return static_cast<MetadataStatus>(m_hierarchiesStatus); }
    MetadataStatus GetLevelsStatus() const { return static_cast<MetadataStatus>(m_levelsStatus); }
    bool CachesEmpty() const { return m_uniqueHierarchyNames.empty() && m_hierarchies.empty() && m_levels.empty(); }

    class EnumerateVariablesBuilderInternal;

    static constexpr const char16_t *kTimeoutMarker = u":timeout";

private:
    void ReadCubeHierarchies(const AttributeMap &attributes, const MetadataRecord &dimension);
    void ReadCubeLevels(const AttributeMap &attributes);
    void ClearCaches();

    std::unordered_set<QualifiedName> m_uniqueHierarchyNames;
    std::unordered_map<TString, std::list<MetadataRecord>> m_hierarchies;
    std::unordered_map<TString, std::unordered_map<TString, std::list<MetadataRecord>>> m_levels;
    uint32_t m_hierarchiesStatus = MD_NotRead;
    uint32_t m_levelsStatus = MD_NotRead;
};
