#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataType.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corsys/RefCntObject.h"

#include <map>
#include <set>
#include <vector>

class DOMElement;

// A value and the text it is shown as (a default value, an item a user may choose).
struct AliasedDataValue
{
    DataValue value;
    TString alias;
};

// One value of a database variable, with the text it is shown as, held by reference so that
// copies of a collection share it.
class DBVariableValueDataModel : public RefCntObject
{
public:
    DBVariableValueDataModel(DataValue value, TString alias) : m_value{std::move(value), std::move(alias)} { }
    explicit DBVariableValueDataModel(AliasedDataValue value) : m_value(std::move(value)) { }
    const DataValue &GetValue() const { return m_value.value; }
    const TString &GetAlias() const { return m_value.alias; }
    const AliasedDataValue &GetAliasedValue() const { return m_value; }

private:
    AliasedDataValue m_value;
};
using DBVariableValues = std::vector<RefCntPtr<const DBVariableValueDataModel>>;

// A variable of a database connection (an input parameter of a view, a cube variable): the
// values it holds now and, once enumerated, the values it can be given. A prompt variable asks
// the viewer for its values before the connection runs a query.
class Database_Variable_DataModel : public RefCntObject
{
public:
    using Attributes = std::map<TString, DataValue>;

    Database_Variable_DataModel(TString guid, QualifiedName name, TString connectionName, DataType dataType);
    // An empty record (no GUID, no name, DT_UNKNOWN) for a reader to fill with the setters.
    Database_Variable_DataModel() = default;

    void SetVariableGUID(TString guid) { m_guid = std::move(guid); }
    void SetVariableName(QualifiedName name) { m_name = std::move(name); }
    void SetConnectionName(TString connectionName) { m_connectionName = std::move(connectionName); }
    // A type the current values do not have is refused (DataSourceException, type 4), the type
    // unchanged.
    void SetDataType(DataType dataType);

    const TString &GetVariableGUID() const { return m_guid; }
    const QualifiedName &GetVariableName() const { return m_name; }
    const TString &GetConnectionName() const { return m_connectionName; }
    DataType GetDataType() const { return m_dataType; }
    bool GetMultipleValues() const { return m_multipleValues; }
    void SetMultipleValues(bool multiple) { m_multipleValues = multiple; }
    bool IsPrompt() const { return m_prompt; }
    void SetPrompt(bool prompt) { m_prompt = prompt; }
    bool IsPromptResponded() const { return m_promptResponded; }
    void SetPromptResponded(bool responded) { m_promptResponded = responded; }

    // What the server says of the variable; none of it is checked against the values.
    const TString &GetDescription() const { return m_description; }
    void SetDescription(TString description) { m_description = std::move(description); }
    const TString &GetSchema() const { return m_schema; }
    void SetSchema(TString schema) { m_schema = std::move(schema); }
    const Collation &GetCollation() const { return m_collation; }
    void SetCollation(Collation collation) { m_collation = std::move(collation); }
    // -1 when not given.
    int8_t GetPrecision() const { return m_precision; }
    void SetPrecision(int8_t precision) { m_precision = precision; }
    int8_t GetScale() const { return m_scale; }
    void SetScale(int8_t scale) { m_scale = scale; }
    bool GetIsMandatory() const { return m_mandatory; }
    void SetIsMandatory(bool mandatory) { m_mandatory = mandatory; }
    // The comparison operators a value may be given with, in the order they are offered.
    const std::vector<TString> &GetOps() const { return m_ops; }
    void SetOps(std::vector<TString> ops) { m_ops = std::move(ops); }
    bool GetSingleValuesSupported() const { return m_singleValuesSupported; }
    void SetSingleValuesSupported(bool supported) { m_singleValuesSupported = supported; }
    bool GetRangeValuesSupported() const { return m_rangeValuesSupported; }
    void SetRangeValuesSupported(bool supported) { m_rangeValuesSupported = supported; }
    // NULL of DT_UNKNOWN, no alias, until one is set.
    const AliasedDataValue &GetDefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(AliasedDataValue value) { m_defaultValue = std::move(value); }

    bool HasAttribute(const TString &name) const { return m_attributes.count(name) != 0; }
    // NULL of DT_UNKNOWN when the variable has no such attribute.
    DataValue GetAttribute(const TString &name) const;
    void SetAttribute(const TString &name, const DataValue &value) { m_attributes[name] = value; }
    const Attributes &GetAttributes() const { return m_attributes; }

    const DBVariableValues &GetCurrentValues() const { return m_currentValues; }
    // Values of another type than the variable's, or several for a variable of one value, are
    // refused (DataSourceException, type 4).
    void SetCurrentValues(DBVariableValues values);
    // Checked as SetCurrentValues checks.
    void AddCurrentValue(RefCntPtr<const DBVariableValueDataModel> value);
    const DBVariableValues &GetSelectionValues() const { return m_selectionValues; }
    size_t GetSelectionItemCount() const { return m_selectionValues.size(); }
    void SetSelectionValues(DBVariableValues values);
    // The same, from plain values.
    void SetSelectionItems(const std::vector<AliasedDataValue> &items);
    void AddSelectionItem(AliasedDataValue item);

private:
    void CheckValues(const DBVariableValues &values, bool single) const;

    TString m_guid;
    QualifiedName m_name;
    TString m_connectionName;
    DataType m_dataType = DT_UNKNOWN;
    bool m_multipleValues = false;
    bool m_prompt = false;
    bool m_promptResponded = false;
    TString m_description;
    TString m_schema;
    Collation m_collation;
    int8_t m_precision = -1;
    int8_t m_scale = -1;
    bool m_mandatory = false;
    std::vector<TString> m_ops;
    bool m_singleValuesSupported = false;
    bool m_rangeValuesSupported = false;
    AliasedDataValue m_defaultValue{DataValue::MakeNull(DT_UNKNOWN), TString()};
    Attributes m_attributes;
    DBVariableValues m_currentValues;
    DBVariableValues m_selectionValues;
};
using DBVariableRef = RefCntPtr<Database_Variable_DataModel>;

// A new, empty variable record, its one reference the caller's.
DBVariableRef CreateDatabaseVariable();

class Database_VariablesCollection_DataModel : public RefCntObject
{
public:
    // A variable with the GUID of one already held is refused (DataSourceException, type 4).
    void AddVariable(DBVariableRef variable);
    size_t GetVariableCount() const { return m_variables.size(); }
    const DBVariableRef &GetVariable(size_t index) const;
    const std::vector<DBVariableRef> &GetVariables() const { return m_variables; }

private:
    std::vector<DBVariableRef> m_variables;
    // Checks a new variable's GUID without a scan: a definition may hold many variables.
    std::set<TString> m_guids;
};
using DBVariablesRef = RefCntPtr<Database_VariablesCollection_DataModel>;

// Reads and writes variables collections, and the operations on them that data sessions and
// channels use. Collections come from outside (prompt answers inside query documents), so a text
// that is not a well-formed collection is refused with a DataSourceException of type 4.
//
//   <variables>
//     <variable guid="..." name="[Region]" connection="pg.1" data-type="2" multiple-values="false"
//         prompt="true" responded="true" description="Sales region" schema="_SYS_BIC"
//         collation="binary" precision="-1" scale="-1" mandatory="true" single-values="true"
//         range-values="false">
//       <operator value="="/>
//       <default-value value="North" alias="North (default)"/>
//       <attribute name="relation-name" type="2" value="sales"/>
//       <current-value value="North" alias="North"/>
//       <selection-value value="South" alias="South"/>
//     </variable>
//   </variables>
//
// The attributes from description on, operators and the default value may be absent (texts
// written before they were kept): they read as their defaults.
namespace DBVariablesDataModelBuilder {
DBVariablesRef FromXMLString(const TString &text);
// The collection of a variables element (XMLTokens::tagVariables), as FromXMLString reads it.
DBVariablesRef ParseVariablesDataModel(const DOMElement &variablesElement);
// Appends the collection to the element as its last child, the variables element FromXMLString
// and ParseVariablesDataModel read.
void SerializeVariablesDataModel(
    DOMElement &element, const Database_VariablesCollection_DataModel &variables, bool includeSelectionValues);
// A copy to store in a definition that leaves the viewer's hands: every prompt variable in it is
// unanswered again (no current values, not responded), since its answer was the viewer's. The
// other variables keep their values: they are the definition's own settings.
DBVariablesRef CopyVariableCollectionForPersistence(const Database_VariablesCollection_DataModel &variables);
// A copy with every prompt variable marked responded or not; values and the other variables are
// kept as they are.
DBVariablesRef SetPromptResponses(const Database_VariablesCollection_DataModel &variables, bool responded);
// The selection values are written only when asked for (they can be many).
TString ToXMLString(const Database_VariablesCollection_DataModel &variables, bool includeSelectionValues);
DBVariableRef CopyVariableDataModel(const Database_Variable_DataModel &variable);
// The identifier of a variable of a view: the same parts give the same GUID, different parts
// different ones (each part is kept whole in it).
TString GenerateVariableGUID(const TString &schema, const TString &catalogName, const TString &cubeName,
    const TString &variableName, const TString &relationName);
// The variable's default value as a current value.
RefCntPtr<const DBVariableValueDataModel> NewDefaultValueDataModel(const Database_Variable_DataModel &variable);
// The collection after a fresh read of definitions: the kept variables in their order, each one
// the read has again replaced by its fresh definition, then the fresh variables the kept ones
// lack. A replaced variable keeps its prompt state and, when the fresh definition can take them
// (same type, one value for a variable of one value), the current values it had: a re-read must
// not undo the user's answer. Records that do not change are shared with the inputs.
DBVariablesRef MergeVariables(
    const Database_VariablesCollection_DataModel &fresh, const std::vector<DBVariableRef> &kept);
DBVariablesRef CopyVariables(const Database_VariablesCollection_DataModel &variables);
// Null when the collection has no variable of that GUID.
DBVariableRef FindVariable(const TString &guid, const Database_VariablesCollection_DataModel &variables);
// A copy of the connection's variables with the answers' current values in place, each answered
// variable marked responded. An answer for a variable the connection does not have is refused
// (DataSourceException, type 4).
DBVariablesRef UpdateVariableValues(const Database_VariablesCollection_DataModel &connectionVariables,
    const Database_VariablesCollection_DataModel &answers);
// A copy of the collection with the variable of the same GUID replaced by a copy of the one given
// (added at the end when the collection has none of that GUID).
DBVariablesRef UpdateVariable(
    const Database_VariablesCollection_DataModel &variables, const Database_Variable_DataModel &variable);
// Whether the variable's own description (rather than its name) is what a viewer is shown:
// DatabaseVariableHelpers::attrOverrideDescription, on the variable or on a copy of each of them.
void SetOverrideDescription(Database_Variable_DataModel &variable, bool overrideDescription);
DBVariablesRef SetOverrideDescription(
    const Database_VariablesCollection_DataModel &variables, bool overrideDescription);
// A copy in which each variable bound to the relation of the old alias
// (XMLTokens::attrDBVarRelationName) is bound to the new alias.
DBVariablesRef UpdateTableAliases(
    const Database_VariablesCollection_DataModel &variables, const TString &oldAlias, const TString &newAlias);
} // namespace DBVariablesDataModelBuilder

namespace DatabaseVariableHelpers {
// The variable attribute that says where a variable's selectable values come from, and its value
// for a list the definition gives (nothing to ask the server).
inline constexpr const char16_t *attrValueType = u"value-type";
inline constexpr const char16_t *valueStaticList = u"static-list";
// The variable attribute saying whether the values sent with it may be taken as the user's answers.
inline constexpr const char16_t *attrModifiedValues = u"modified-values";
// The variable attribute saying whether its description is shown in place of its name.
inline constexpr const char16_t *attrOverrideDescription = u"override-description";

// A prompt variable has not been answered yet.
bool HasUnrespondedPrompt(const Database_VariablesCollection_DataModel &variables);
bool IsValueTypeStaticList(const Database_Variable_DataModel &variable);
// Prepares a copy of a variable for a request of its selectable values: with
// useConnectionValues, the current values the connection's collection holds for it (by GUID) in
// place of its own; and attrModifiedValues set to valuesAnswered. A null collection gives none.
void AddModifiedVariableValuesAttr(Database_Variable_DataModel &variable,
    const Database_VariablesCollection_DataModel *connectionVariables, bool useConnectionValues, bool valuesAnswered);
// The name under which the data server knows the relation of the alias (unquoted) and the table
// (a full name): the alias itself, since nothing renames a relation's alias yet.
TString DataServerAliasCheck(
    const TString &alias, const TString &table, const Database_VariablesCollection_DataModel &variables);
} // namespace DatabaseVariableHelpers
