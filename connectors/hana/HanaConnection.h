#pragma once

#include "connectors/hana/HanaJDBCProtocol.h"
#include "connectors/hana/HanaProtocol.h"
#include "connectors/infrastructure/ProtocolDispatcher.h"
#include "platform/cordata/SQLConnection.h"

#include <map>
#include <set>
#include <unordered_map>

class VersionNumber;

// The SAP HANA connection: the HANA dialect, or the analytic views' one when its relation reads an
// OLAP view of "_SYS_BIC"; the JDBC or ODBC protocol (ShouldUseJDBC of "hana"); the variables
// (input parameters) it holds and writes into FROM clauses; the captions, measures and roles of
// the generated views' columns; and a failed integrated sign-in explained by the minimum driver
// version it needs.
class HanaConnection : public SQLConnection
{
public:
    // What the server says about one column of a "_SYS_BIC" view.
    struct ColumnConfigData
    {
        TString caption;
        bool isMeasure = false;
        // The view's measure aggregator number; kept, not otherwise used.
        int32_t aggregator = 0;
    };
    using ViewColumns = std::unordered_map<TString, ColumnConfigData>;
    using ColumnConfigDataByView = std::map<QualifiedName, ViewColumns>;

    explicit HanaConnection(const AttributeMap &attributes);
    HanaConnection(const HanaConnection &other);

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The workgroup mode stays beside the keychain's attributes.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // ShouldUseJDBC of the class, read at every call.
    static bool UseJDBC();

    // 0: no "_SYS_BIC" view of type OLAP or CALC; 1: an analytic view ("OLAP"); 2: a calculation
    // view (any other type text). A one-part name is looked for in "_SYS_BIC"; public synonyms
    // are followed into "_SYS_BIC", a chain leading back to a name being checked answering 0.
    virtual int CheckAnalyticView(const QualifiedName &table);
    // Captions of the "_SYS_BIC" views' columns and, for OLAP views, measures and roles.
    virtual void AnnotateViewMetadata(std::list<MetadataRecord> &records);
    virtual ViewColumns RetrieveColumnConfigData(const QualifiedName &view);
    virtual bool ApplyColumnConfigData(
        const QualifiedName &table, const ColumnConfigDataByView &maps, MetadataRecord &record);

    // A new collection of the held variables (the same records) whose relation name
    // (XMLTokens::attrDBVarRelationName, empty when absent) is the alias of a table or query the
    // connection's relation reads; null without variables or without a relation.
    virtual DBVariablesRef GetVariablesForRelation() const;
    // The held variables, read from DataConnectionAttrs::attrDatabaseVariables on first use.
    const DBVariablesRef &GetVariables() const override;
    // Holds the collection, and its text in DataConnectionAttrs::attrDatabaseVariables (no
    // attribute for none); variables are cloned into the relation, its names kept.
    void SetVariables(DBVariablesRef variables) override;

    // The input parameters of the "_SYS_BIC" view the table names (its leaf the package/view),
    // read from the modelling catalogue: null when it has none or they cannot be read. With a
    // relation name they are also merged into the held variables; the caller gets only these.
    RefCntPtr<const Database_VariablesCollection_DataModel> EnumerateVariables(
        const QualifiedName &table, const TString &relationName) override;
    // The reader, over the Table, Schema and HanaConstants::attrDBVarRelationName attributes; a
    // view without variables is tried once more as a public synonym (capability 21).
    RefCntPtr<const Database_VariablesCollection_DataModel> EnumerateVariables(const AttributeMap &attributes);
    // (object, property) to text; the keys of labels are (value entity, value attribute and
    // HanaConstants::selectionListLabelSuffix).
    using LabelKey = std::pair<TString, TString>;
    using LabelMap = std::map<LabelKey, TString>;
    // The description columns of value attributes, the keys literals of "<object>/<property>".
    LabelMap GetLabelColumns(const std::vector<TString> &keys);
    // The display texts of default values, defaults keyed by (value entity, value attribute). An
    // entity that is not an object reference is skipped with a warning: it is written into FROM.
    LabelMap GetDefaultValueDescription(const LabelMap &labelColumns, const LabelMap &defaults);

    // The values a user may pick for the variable (a static list, or an attribute's values), set
    // as its selection items and written back into the held variables.
    void EnumerateVariableSelectionValues(DBVariableRef &variable) override;
    std::vector<AliasedDataValue> EnumerateStaticListValues(const TString &catalogName, const TString &cubeName,
        const TString &variableName, DataType type, const Collation &collation, int8_t precision, int8_t scale);
    // At most 5000 distinct values of the attribute, an empty list without one. An entity that is
    // not an object reference is refused (DataSourceException): it is written into FROM.
    std::vector<AliasedDataValue> EnumerateAttributeValues(const TString &labelColumn, const TString &valueAttribute,
        const TString &valueEntity, const TString &relationName, const TString &catalogName, const TString &cubeName,
        DataType type, const Collation &collation, int8_t precision, int8_t scale, const TString &modifiedValues);
    // The input parameters the value entity's view needs, by the model's mappings: constants, or
    // the current values of the analysed view's variables. Never null.
    DBVariablesRef EnumerateVariableMappedVariables(const TString &valueEntity, const TString &relationName,
        const TString &catalogName, const TString &cubeName, const TString &modifiedValues);
    // The input-parameter clause of the variables bound to the relation, after the table
    // reference; a null collection and a dialect that is not HANA's are logic errors.
    TString FormatInputParameterClause(
        const TString &relationName, const TString &tableReference, const DBVariablesRef &variables) const;

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    void SetAllowableCustomizations() override;
    void PopulateCustomizations() override;
    void LoadMetadata(std::list<MetadataRecord> &records) override;
    bool RequiresRelationSettingBeforeReading() const override { return true; }
    // With variables, the table, their input-parameter clause and the alias joined by blanks.
    TString FormatFromClause(const TString &table, const TString &alias) const override;
    // With variables, the function's tables they are bound to carry them
    // (QueryFunctionTransformDBVariables) before the base formats it.
    void FormatQueryFunction(SQLQuery &query, RefCntPtr<QueryFunction> function, const QueryTableSpace &tableSpace,
        RefCntPtr<ProtocolState> state, const QualifiedName &name) const override;
    bool UpdateTableAlias(const TString &oldAlias, const TString &newAlias) override;

    // Only for tests: the view sets the last walk left.
    const std::set<QualifiedName> &GetViewTables() const { return m_viewTables; }
    const std::set<QualifiedName> &GetAnalyticViewTables() const { return m_analyticViewTables; }

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;

private:
    friend class SQLRelationAnalyticViewFilter;

    int CheckAnalyticView(const QualifiedName &table, std::set<QualifiedName> &checking);
    void CheckIntegratedAuthenticationDriver(CorvaneException &failure) const;
    void StackDriverVersionError(
        CorvaneException &failure, const VersionNumber &minimum, const VersionNumber &installed) const;
    // The relation's walk; whether it found a "_SYS_BIC" view and an OLAP one.
    std::pair<bool, bool> FilterAnalyticViews(const SQLRelation &relation);

    std::set<QualifiedName> m_viewTables;
    std::set<QualifiedName> m_analyticViewTables;
    mutable DBVariablesRef m_variables;
    bool m_invalidVariablesFlag = false;
    bool m_populateCustomizations = true;
};

// The protocol class the SAP HANA provider names: each static takes the JDBC road when the process
// chooses it for "hana", else the ODBC road.
class HanaProtocolDispatcher
    : public Connect::ProtocolDispatcher<HanaProtocolDispatcher, HanaJDBCProtocol, HanaProtocol>
{
public:
    static bool UseJDBC(const AttributeMap &attributes);
    static std::set<TString> ListAllowableCustomizations(const AttributeMap &attributes);
};
