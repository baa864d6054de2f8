#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataType.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <map>
#include <optional>

// What a metadata record describes. The numbers travel in the records' XML form.
enum class MetadataRecordClass : int32_t {
    Column = 0,
    Measure = 1,
    Level = 2,
    Dimension = 3,
    Hierarchy = 4,
    RemoteSet = 5,
    // Describes the data source itself rather than a column.
    DataSource = 8,
    ForeignKey = 9,
    Sampling = 10,
    Statistics = 11,
    PrimaryKey = 12,
};

// Storage types of remote columns: the published OLE DB type codes.
namespace OLEDBType {
enum : int32_t {
    DBTYPE_EMPTY = 0,
    DBTYPE_NULL = 1,
    DBTYPE_I2 = 2,
    DBTYPE_I4 = 3,
    DBTYPE_R4 = 4,
    DBTYPE_R8 = 5,
    DBTYPE_CY = 6,
    DBTYPE_DATE = 7,
    DBTYPE_BSTR = 8,
    DBTYPE_IDISPATCH = 9,
    DBTYPE_ERROR = 10,
    DBTYPE_BOOL = 11,
    DBTYPE_VARIANT = 12,
    DBTYPE_IUNKNOWN = 13,
    DBTYPE_DECIMAL = 14,
    DBTYPE_I1 = 16,
    DBTYPE_UI1 = 17,
    DBTYPE_UI2 = 18,
    DBTYPE_UI4 = 19,
    DBTYPE_I8 = 20,
    DBTYPE_UI8 = 21,
    DBTYPE_FILETIME = 64,
    DBTYPE_GUID = 72,
    DBTYPE_BYTES = 128,
    DBTYPE_STR = 129,
    DBTYPE_WSTR = 130,
    DBTYPE_NUMERIC = 131,
    DBTYPE_UDT = 132,
    DBTYPE_DBDATE = 133,
    DBTYPE_DBTIME = 134,
    DBTYPE_DBTIMESTAMP = 135,
    DBTYPE_VARNUMERIC = 139,
};
} // namespace OLEDBType

// The description of one column (or of a level, a dimension, a key, the data source itself):
// names, local and remote types, sizes and named attributes holding values. Optional facts
// (ordinal, width, precision, scale, nullability, collation, captions) are either stated or
// absent, and absent is kept apart from any stated value.
class MetadataRecord
{
public:
    using Attributes = std::map<TString, DataValue>;

    MetadataRecord() = default;
    // The name becomes the remote name, the remote alias and the one-part local name.
    MetadataRecord(MetadataRecordClass recordClass, const TString &name, int32_t remoteType, DataType localType);

    MetadataRecordClass GetClass() const { return m_class; }
    void SetClass(MetadataRecordClass recordClass) { m_class = recordClass; }

    const QualifiedName &GetLocalName() const { return m_localName; }
    void SetLocalName(const QualifiedName &name) { m_localName = name; }
    const TString &GetRemoteName() const { return m_remoteName; }
    void SetRemoteName(const TString &name) { m_remoteName = name; }
    const TString &GetRemoteAlias() const { return m_remoteAlias; }
    void SetRemoteAlias(const TString &alias) { m_remoteAlias = alias; }
    const QualifiedName &GetParentName() const { return m_parentName; }
    bool HasParentName() const { return !m_parentName.IsEmpty(); }
    void SetParentName(const QualifiedName &name) { m_parentName = name; }

    // The remote storage type as an OLE DB type code.
    int32_t GetRemoteType() const { return m_remoteType; }
    void SetRemoteType(int32_t remoteType) { m_remoteType = remoteType; }
    DataType GetLocalType() const { return m_localType; }
    void SetLocalType(DataType localType) { m_localType = localType; }
    // The value must be converted to the local type when it is read.
    bool GetCastToLocalType() const { return m_castToLocalType; }
    void SetCastToLocalType(bool cast) { m_castToLocalType = cast; }
    // The default aggregation of the field, as the platform numbers aggregations; 0 when none.
    int32_t GetAggType() const { return m_aggType; }
    void SetAggType(int32_t aggType) { m_aggType = aggType; }

    bool HasOrdinal() const { return m_ordinal.has_value(); }
    int32_t GetOrdinal() const { return m_ordinal.value_or(0); }
    void SetOrdinal(int32_t ordinal) { m_ordinal = ordinal; }
    void ClearOrdinal() { m_ordinal.reset(); }

    bool HasWidth() const { return m_width.has_value(); }
    uint64_t GetWidth() const { return m_width.value_or(0); }
    void SetWidth(uint64_t width) { m_width = width; }
    void ClearWidth() { m_width.reset(); }

    bool HasPrecision() const { return m_precision.has_value(); }
    int32_t GetPrecision() const { return m_precision.value_or(0); }
    void SetPrecision(int32_t precision) { m_precision = precision; }
    void ClearPrecision() { m_precision.reset(); }

    bool HasScale() const { return m_scale.has_value(); }
    int32_t GetScale() const { return m_scale.value_or(0); }
    void SetScale(int32_t scale) { m_scale = scale; }
    void ClearScale() { m_scale.reset(); }

    // Whether the column may hold NULL; a record that does not say is taken to allow it.
    bool HasContainsNull() const { return m_containsNull.has_value(); }
    bool GetContainsNull() const { return m_containsNull.value_or(true); }
    void SetContainsNull(bool containsNull) { m_containsNull = containsNull; }
    void ClearContainsNull() { m_containsNull.reset(); }

    // A fixed-length string padded with blanks.
    bool GetPaddedSemantics() const { return m_paddedSemantics; }
    void SetPaddedSemantics(bool padded) { m_paddedSemantics = padded; }

    bool HasCollation() const { return m_collation.has_value(); }
    // The stated collation, or the unknown collation.
    const Collation &GetCollation() const;
    void SetCollation(const Collation &collation) { m_collation = collation; }
    void ClearCollation() { m_collation.reset(); }

    bool HasServerCaption() const { return m_serverCaption.has_value(); }
    TString GetServerCaption() const { return m_serverCaption.value_or(TString()); }
    void SetServerCaption(const TString &caption) { m_serverCaption = caption; }
    void ClearServerCaption() { m_serverCaption.reset(); }

    bool HasFamilyName() const { return m_familyName.has_value(); }
    TString GetFamilyName() const { return m_familyName.value_or(TString()); }
    void SetFamilyName(const TString &familyName) { m_familyName = familyName; }
    void ClearFamilyName() { m_familyName.reset(); }

    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden) { m_hidden = hidden; }
    // The column comes through a layered (federated) connection.
    bool IsLayered() const { return m_layered; }
    void SetLayered(bool layered) { m_layered = layered; }
    // The alias types a dimension defines, as a set of flags.
    uint32_t GetAliasTypesDefined() const { return m_aliasTypesDefined; }
    void SetAliasTypesDefined(uint32_t aliasTypes) { m_aliasTypesDefined = aliasTypes; }

    // A cube level's (or its hierarchy's) approximate member count, as the server estimates it.
    bool HasApproxCnt() const { return m_approxCnt.has_value(); }
    uint64_t GetApproxCnt() const { return m_approxCnt.value_or(0); }
    void SetApproxCnt(uint64_t count) { m_approxCnt = count; }
    void ClearApproxCnt() { m_approxCnt.reset(); }
    // The hierarchy its dimension shows unless another is chosen.
    bool IsDefault() const { return m_isDefault; }
    void SetIsDefault(bool isDefault) { m_isDefault = isDefault; }
    // A level's depth in its hierarchy, the top level 0.
    uint32_t GetLevelNumber() const { return m_levelNumber; }
    void SetLevelNumber(uint32_t levelNumber) { m_levelNumber = levelNumber; }

    bool HasAttribute(const TString &name) const { return m_attributes.count(name) != 0; }
    // The attribute's value; NULL (of DT_UNKNOWN) when the record has no such attribute.
    DataValue GetAttribute(const TString &name) const;
    void SetAttribute(const TString &name, const DataValue &value) { m_attributes[name] = value; }
    bool RemoveAttribute(const TString &name) { return m_attributes.erase(name) != 0; }
    const Attributes &GetAttributes() const { return m_attributes; }
    // Readers of attributes by their usual type; a missing attribute gives the fallback.
    TString GetStringAttribute(const TString &name, const TString &fallback = TString()) const;
    bool GetBoolAttribute(const TString &name, bool fallback = false) const;
    int64_t GetIntAttribute(const TString &name, int64_t fallback = 0) const;

    // Every field and attribute equal (attribute values by DataValue identity).
    bool operator==(const MetadataRecord &other) const;
    bool operator!=(const MetadataRecord &other) const { return !(*this == other); }

private:
    MetadataRecordClass m_class = MetadataRecordClass::Column;
    QualifiedName m_localName;
    TString m_remoteName;
    TString m_remoteAlias;
    QualifiedName m_parentName;
    int32_t m_remoteType = OLEDBType::DBTYPE_EMPTY;
    DataType m_localType = DT_UNKNOWN;
    bool m_castToLocalType = false;
    int32_t m_aggType = 0;
    std::optional<int32_t> m_ordinal;
    std::optional<uint64_t> m_width;
    std::optional<int32_t> m_precision;
    std::optional<int32_t> m_scale;
    std::optional<bool> m_containsNull;
    bool m_paddedSemantics = false;
    std::optional<Collation> m_collation;
    std::optional<TString> m_serverCaption;
    std::optional<TString> m_familyName;
    bool m_hidden = false;
    bool m_layered = false;
    uint32_t m_aliasTypesDefined = 0;
    std::optional<uint64_t> m_approxCnt;
    bool m_isDefault = false;
    uint32_t m_levelNumber = 0;
    Attributes m_attributes;
};
