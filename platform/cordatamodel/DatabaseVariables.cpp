/*
 * Models the variables a database connection prompts for, and reads, writes, copies and merges
 * them with their answers. XML text is parsed into a DOM, ReadVariable turns each variable element
 * into a model, and ToXMLString writes the same format back. Variables are matched by GUID, which
 * a collection holds once. Values pass through CheckValues, so a variable's data type and its
 * multiple-values flag have to be in place before its current values are set. The builder
 * functions that change a collection return a new one and leave their input alone.
 */
#include "platform/cordatamodel/DatabaseVariables.h"

#include "platform/corcore/Collation.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace {

using DataSourceExceptionTypes::kGeneral;
// The reader and the writer below share these names. Texts already stored carry them, so changing
// one makes older texts unreadable or silently drops an optional part.
constexpr const char16_t *tagVariable = u"variable";
constexpr const char16_t *tagAttribute = u"attribute";
constexpr const char16_t *tagCurrentValue = u"current-value";
constexpr const char16_t *tagSelectionValue = u"selection-value";
constexpr const char16_t *tagOperator = u"operator";
constexpr const char16_t *tagDefaultValue = u"default-value";
constexpr const char16_t *attrGuid = u"guid";
constexpr const char16_t *attrConnection = u"connection";
constexpr const char16_t *attrDataType = u"data-type";
constexpr const char16_t *attrMultipleValues = u"multiple-values";
constexpr const char16_t *attrPrompt = u"prompt";
constexpr const char16_t *attrResponded = u"responded";
constexpr const char16_t *attrValue = u"value";
constexpr const char16_t *attrAlias = u"alias";
constexpr const char16_t *attrDescription = u"description";
constexpr const char16_t *attrSchema = u"schema";
constexpr const char16_t *attrCollation = u"collation";
constexpr const char16_t *attrPrecision = u"precision";
constexpr const char16_t *attrScale = u"scale";
constexpr const char16_t *attrMandatory = u"mandatory";
constexpr const char16_t *attrSingleValues = u"single-values";
constexpr const char16_t *attrRangeValues = u"range-values";

// Does not return, which is why the callers below need no return statement or else branch after
// it.
[[noreturn]] void Refuse(const TString &what)
{
    throw DataSourceException(TString(u"The database variables cannot be read: ") + what, kGeneral);
}

// Only a missing attribute is refused; an empty one passes. A caller that needs text in it must
// test for that itself, as ReadVariable does for the GUID.
TString Required(const DOMElement &element, const char16_t *name)
{
    TString value;
    if (!element.TryGetAttribute(TString(name), value))
        Refuse(TString(u"the element \"") + element.GetName() + u"\" lacks the attribute \"" + name + u"\".");
    return value;
}

// The name serves only the message; the text has already been fetched by the caller.
bool ParseBool(const TString &text, const char16_t *name)
{
    bool value = false;
    if (!XMLFormatter::ParseBooleanAttribute(text, value))
        Refuse(TString(u"\"") + name + u"\" is neither true nor false.");
    return value;
}

bool ReadBool(const DOMElement &element, const char16_t *name)
{
    return ParseBool(Required(element, name), name);
}

// The attributes added to the format later: a text written before reads as the default.
bool ReadOptionalBool(const DOMElement &element, const char16_t *name, bool defaultValue)
{
    TString text;
    return element.TryGetAttribute(TString(name), text) ? ParseBool(text, name) : defaultValue;
}

// For attributes whose absence is no error. The caller cannot tell an absent attribute from an
// empty one, and both are treated alike.
TString ReadOptionalText(const DOMElement &element, const char16_t *name)
{
    TString text;
    element.TryGetAttribute(TString(name), text);
    return text;
}

// An absent attribute reads as -1. The range is tested before the narrowing cast, because 200
// would otherwise turn into -56 without notice instead of being refused.
int8_t ReadOptionalSize(const DOMElement &element, const char16_t *name)
{
    TString text;
    if (!element.TryGetAttribute(TString(name), text))
        return -1;
    int value = 0;
    if (!element.GetInt(TString(name), value) || value < INT8_MIN || value > INT8_MAX)
        Refuse(TString(u"\"") + name + u"\" is not a precision or scale.");
    return static_cast<int8_t>(value);
}

// The number is looked up among the known encodings before the cast, so a text with an unknown
// number is refused here and never becomes a DataType that later code cannot handle.
DataType ReadDataType(const DOMElement &element, const char16_t *name)
{
    int type = -1;
    if (!element.GetInt(TString(name), type) || DataValueFormatter::sDataTypeEncodings.count(type) == 0)
        Refuse(TString(u"\"") + name + u"\" is not a data type.");
    return static_cast<DataType>(type);
}

// Parses the value attribute as the given type and turns a parser failure into the same kind of
// exception as the other format errors, so callers have one type to catch.
DataValue ReadValue(const DOMElement &element, DataType type)
{
    try {
        return DataValueParser::ParseGeneric(type, GetUnknownCollation(), -1, -1, Required(element, attrValue), true);
    } catch (const DataSourceException &) {
        // This handler has to come before the one for the base class. The refusal that Required
        // raises for a missing value would otherwise be caught below and get its introductory
        // words a second time.
        throw;
    } catch (const CorvaneException &error) {
        Refuse(error.GetMessage());
    }
}

// The elements carry no type of their own and are parsed with the variable's type, unlike default
// values and attributes. Document order is kept, and no matching element gives an empty list.
DBVariableValues ReadValues(const DOMElement &element, const char16_t *tag, DataType type)
{
    DBVariableValues values;
    for (const DOMElement *value : element.GetChildren(TString(tag)))
        values.push_back(new DBVariableValueDataModel(ReadValue(*value, type), Required(*value, attrAlias)));
    return values;
}

// No type is written, because CheckValues has made sure that each stored value has the variable's
// own type, which stands on the variable element.
void WriteValues(XMLFormatter &formatter, const char16_t *tag, const DBVariableValues &values)
{
    for (const auto &value : values)
        formatter.OutputTag(TString(tag),
            {{TString(attrValue), DataValueFormatter::Format(value->GetValue())},
                {TString(attrAlias), value->GetAlias()}});
}

// An unset default is NULL of DT_UNKNOWN without an alias; anything else was set.
bool HasDefaultValue(const Database_Variable_DataModel &variable)
{
    // All three parts have to be blank for the default to count as unset. A NULL of DT_UNKNOWN
    // with an alias was set and is written out, and so is a NULL of a known type.
    const AliasedDataValue &value = variable.GetDefaultValue();
    return !(value.value.IsNull() && value.value.GetDataType() == DT_UNKNOWN && value.alias.empty());
}

// The kept variable's answer carried onto a copy of its fresh definition.
DBVariableRef CarryAnswer(const Database_Variable_DataModel &fresh, const Database_Variable_DataModel &kept)
{
    // Starting from the fresh definition means that type, description, operators and selection
    // values are the new ones; only the prompt flag, the responded flag and the current values
    // come from the kept variable.
    DBVariableRef merged = DBVariablesDataModelBuilder::CopyVariableDataModel(fresh);
    merged->SetPrompt(kept.IsPrompt());
    merged->SetPromptResponded(kept.IsPromptResponded());
    // Without a kept value the current values copied from the fresh definition stay, rather than
    // being replaced by an empty list.
    if (kept.GetCurrentValues().empty())
        return merged;
    try {
        // The values are checked before they are stored, so after a refusal the copy still holds
        // the fresh ones. Two kept values against a definition that now takes one end up in the
        // handler below.
        merged->SetCurrentValues(kept.GetCurrentValues());
    } catch (const DataSourceException &) {
        // The definition changed under the answer (another type, one value only): the fresh
        // default stands.
    }
    return merged;
}

// Builds one variable from its element. GUID, name, connection, data type and the multiple-values,
// prompt and responded flags must be present; the remaining attributes may be missing and then
// read as empty, false or -1.
DBVariableRef ReadVariable(const DOMElement &element)
{
    const TString guid = Required(element, attrGuid);
    if (guid.empty())
        Refuse(TString(u"a variable has no GUID."));
    // The language does not fix the order in which these arguments are evaluated, so when several
    // attributes are missing, which of them the message names is open.
    DBVariableRef variable =
        new Database_Variable_DataModel(guid, QualifiedName::ParseLocal(Required(element, XMLTokens::attrName)),
            Required(element, attrConnection), ReadDataType(element, attrDataType));
    // Has to precede the current values at the end: their number is checked against this flag, so
    // a text with two of them is accepted only once the flag is true.
    variable->SetMultipleValues(ReadBool(element, attrMultipleValues));
    variable->SetPrompt(ReadBool(element, attrPrompt));
    variable->SetPromptResponded(ReadBool(element, attrResponded));
    variable->SetDescription(ReadOptionalText(element, attrDescription));
    variable->SetSchema(ReadOptionalText(element, attrSchema));
    // An empty name is what the writer puts out for a collation without one; the variable then
    // keeps the collation it was constructed with.
    const TString collation = ReadOptionalText(element, attrCollation);
    if (!collation.empty())
        variable->SetCollation(Collation(collation));
    variable->SetPrecision(ReadOptionalSize(element, attrPrecision));
    variable->SetScale(ReadOptionalSize(element, attrScale));
    variable->SetIsMandatory(ReadOptionalBool(element, attrMandatory, false));
    variable->SetSingleValuesSupported(ReadOptionalBool(element, attrSingleValues, false));
    variable->SetRangeValuesSupported(ReadOptionalBool(element, attrRangeValues, false));
    std::vector<TString> ops;
    for (const DOMElement *op : element.GetChildren(TString(tagOperator)))
        ops.push_back(Required(*op, attrValue));
    variable->SetOps(std::move(ops));
    const std::vector<DOMElement *> defaults = element.GetChildren(TString(tagDefaultValue));
    if (defaults.size() > 1)
        Refuse(TString(u"a variable has more than one default value."));
    // The default is parsed by the type on its own element, not by the variable's type, because
    // the writer stores the two separately.
    if (!defaults.empty())
        variable->SetDefaultValue({ReadValue(*defaults.front(), ReadDataType(*defaults.front(), XMLTokens::attrType)),
            Required(*defaults.front(), attrAlias)});
    for (const DOMElement *attribute : element.GetChildren(TString(tagAttribute)))
        variable->SetAttribute(Required(*attribute, XMLTokens::attrName),
            ReadValue(*attribute, ReadDataType(*attribute, XMLTokens::attrType)));
    // Comes last, since the setter compares each value with the data type and their number with
    // the multiple-values flag. Its refusals leave this function as DataSourceExceptions too.
    variable->SetCurrentValues(ReadValues(element, tagCurrentValue, variable->GetDataType()));
    variable->SetSelectionValues(ReadValues(element, tagSelectionValue, variable->GetDataType()));
    return variable;
}

} // namespace

Database_Variable_DataModel::Database_Variable_DataModel(
    TString guid, QualifiedName name, TString connectionName, DataType dataType)
    : m_guid(std::move(guid))
    , m_name(std::move(name))
    , m_connectionName(std::move(connectionName))
    , m_dataType(dataType)
{ }

// Changes the type only if the current values already fit it. A variable holding a text value
// refuses a change to an integer type until that value is removed; one without values accepts any
// type.
void Database_Variable_DataModel::SetDataType(DataType dataType)
{
    const DataType previous = m_dataType;
    // Set before the check, because CheckValues compares with the member itself; the handler puts
    // the previous type back, so a refused change leaves the variable as it was.
    m_dataType = dataType;
    try {
        CheckValues(m_currentValues, !m_multipleValues);
    } catch (...) {
        m_dataType = previous;
        throw;
    }
}

DBVariableRef CreateDatabaseVariable()
{
    return DBVariableRef(new Database_Variable_DataModel());
}

// An attribute that is not set gives a default DataValue rather than an error. The callers below
// ask for its text and so need no separate test for presence.
DataValue Database_Variable_DataModel::GetAttribute(const TString &name) const
{
    const auto found = m_attributes.find(name);
    return found == m_attributes.end() ? DataValue() : found->second;
}

// Throws at the first violation and changes nothing, so setters can call it before they store. An
// empty list passes in either mode, and a null reference is refused like a value of the wrong
// type.
void Database_Variable_DataModel::CheckValues(const DBVariableValues &values, bool single) const
{
    if (single && values.size() > 1)
        throw DataSourceException(
            TString(u"The variable ") + m_name.GetFullValue() + u" takes one value, not several.", kGeneral);
    for (const auto &value : values) {
        if (!value || value->GetValue().GetDataType() != m_dataType)
            throw DataSourceException(
                TString(u"A value of the variable ") + m_name.GetFullValue() + u" is not of the variable's type.",
                kGeneral);
    }
}

// Checking before the move means that a refused list leaves the earlier values in place.
void Database_Variable_DataModel::SetCurrentValues(DBVariableValues values)
{
    CheckValues(values, !m_multipleValues);
    m_currentValues = std::move(values);
}

// Works on a copy of the list, so the count check sees the result as a whole: a variable that
// takes one value and already has one is refused at size 2 and keeps its old value.
void Database_Variable_DataModel::AddCurrentValue(RefCntPtr<const DBVariableValueDataModel> value)
{
    DBVariableValues values = m_currentValues;
    values.push_back(std::move(value));
    SetCurrentValues(std::move(values));
}

// The count is not limited here: these are the values to choose from, and there may be many of
// them even when the variable takes only one.
void Database_Variable_DataModel::SetSelectionValues(DBVariableValues values)
{
    CheckValues(values, false);
    m_selectionValues = std::move(values);
}

void Database_Variable_DataModel::SetSelectionItems(const std::vector<AliasedDataValue> &items)
{
    DBVariableValues values;
    values.reserve(items.size());
    for (const AliasedDataValue &item : items)
        values.push_back(new DBVariableValueDataModel(item));
    // The whole list is checked in one go, so one item of the wrong type refuses all of them and
    // the previous selection values remain.
    SetSelectionValues(std::move(values));
}

// Only the new item is checked, since those in the list passed the same check on their way in.
// This avoids copying a long list for each addition.
void Database_Variable_DataModel::AddSelectionItem(AliasedDataValue item)
{
    const DBVariableValues single{new DBVariableValueDataModel(std::move(item))};
    CheckValues(single, false);
    m_selectionValues.push_back(single.front());
}

void Database_VariablesCollection_DataModel::AddVariable(DBVariableRef variable)
{
    COR_CHECK(variable);
    // The set insert is both test and record: it fails when the GUID is already there, before the
    // variable joins the list. Lookups by GUID below can therefore stop at the first match.
    if (!m_guids.insert(variable->GetVariableGUID()).second)
        throw DataSourceException(
            TString(u"Two database variables have the GUID ") + variable->GetVariableGUID() + u".", kGeneral);
    m_variables.push_back(std::move(variable));
}

const DBVariableRef &Database_VariablesCollection_DataModel::GetVariable(size_t index) const
{
    COR_CHECK(index < m_variables.size());
    return m_variables[index];
}

namespace DBVariablesDataModelBuilder {

// Refuses text that is not well formed or has no root element, with the parser's own messages. The
// DOM is local to this call, while the models built from it live on.
DBVariablesRef FromXMLString(const TString &text)
{
    DOM document;
    if (!document.SetFromXMLString(text) || !document.GetDocumentElement())
        Refuse(document.GetConcatenatedErrors());
    return ParseVariablesDataModel(*document.GetDocumentElement());
}

DBVariablesRef ParseVariablesDataModel(const DOMElement &variablesElement)
{
    // Only the root's name is tested. Child elements other than variables are passed over, and a
    // repeated GUID is refused by AddVariable.
    if (variablesElement.GetName() != XMLTokens::tagVariables)
        Refuse(TString(u"the element \"") + variablesElement.GetName() + u"\" is not a variables collection.");
    DBVariablesRef variables = new Database_VariablesCollection_DataModel();
    for (const DOMElement *element : variablesElement.GetChildren(TString(tagVariable)))
        variables->AddVariable(ReadVariable(*element));
    return variables;
}

void SerializeVariablesDataModel(
    DOMElement &element, const Database_VariablesCollection_DataModel &variables, bool includeSelectionValues)
{
    // Through the one writer of the format, so the element and the text forms never differ.
    DOM written;
    if (!written.SetFromXMLString(ToXMLString(variables, includeSelectionValues)) || !written.GetDocumentElement())
        Refuse(written.GetConcatenatedErrors());
    // The parsed tree belongs to the local document and ends with it, so the target element is
    // given a clone.
    element.AdoptChild(written.GetDocumentElement()->Clone());
}

// Prompt answers are not meant to be stored: a prompt variable answered with "East" comes out with
// no current value and not responded, so HasUnrespondedPrompt reports it again. Variables that are
// no prompts keep their values, and the caller's collection is not touched.
DBVariablesRef CopyVariableCollectionForPersistence(const Database_VariablesCollection_DataModel &variables)
{
    DBVariablesRef copy = CopyVariables(variables);
    for (const DBVariableRef &variable : copy->GetVariables()) {
        if (!variable->IsPrompt())
            continue;
        // An empty list passes CheckValues for any type and either mode, so this cannot be
        // refused.
        variable->SetCurrentValues({});
        variable->SetPromptResponded(false);
    }
    return copy;
}

// Only the responded flag of prompts changes; their current values stay, even when the flag is
// cleared.
DBVariablesRef SetPromptResponses(const Database_VariablesCollection_DataModel &variables, bool responded)
{
    DBVariablesRef copy = CopyVariables(variables);
    for (const DBVariableRef &variable : copy->GetVariables()) {
        if (variable->IsPrompt())
            variable->SetPromptResponded(responded);
    }
    return copy;
}

// The one writer of the format. An attribute added here must also be read in ReadVariable, as an
// optional one if texts written earlier are still to be accepted.
TString ToXMLString(const Database_VariablesCollection_DataModel &variables, bool includeSelectionValues)
{
    XMLStringFormatter formatter{TString(), TString()};
    formatter.OpenElement(TString(XMLTokens::tagVariables));
    for (const DBVariableRef &variable : variables.GetVariables()) {
        // The Indenter lives for one turn of the loop, so the child elements of a variable have to
        // be written before the loop body ends.
        XMLFormatter::Indenter element(formatter, TString(tagVariable),
            {{TString(attrGuid), variable->GetVariableGUID()},
                {TString(XMLTokens::attrName), XMLFormatter::FormatQualifiedNameAttribute(variable->GetVariableName())},
                {TString(attrConnection), variable->GetConnectionName()},
                {TString(attrDataType), XMLFormatter::FormatIntegerAttribute(variable->GetDataType())},
                {TString(attrMultipleValues), XMLFormatter::FormatBooleanAttribute(variable->GetMultipleValues())},
                {TString(attrPrompt), XMLFormatter::FormatBooleanAttribute(variable->IsPrompt())},
                {TString(attrResponded), XMLFormatter::FormatBooleanAttribute(variable->IsPromptResponded())},
                {TString(attrDescription), variable->GetDescription()}, {TString(attrSchema), variable->GetSchema()},
                {TString(attrCollation), variable->GetCollation().GetName()},
                {TString(attrPrecision), XMLFormatter::FormatIntegerAttribute(variable->GetPrecision())},
                {TString(attrScale), XMLFormatter::FormatIntegerAttribute(variable->GetScale())},
                {TString(attrMandatory), XMLFormatter::FormatBooleanAttribute(variable->GetIsMandatory())},
                {TString(attrSingleValues), XMLFormatter::FormatBooleanAttribute(variable->GetSingleValuesSupported())},
                {TString(attrRangeValues), XMLFormatter::FormatBooleanAttribute(variable->GetRangeValuesSupported())}});
        for (const TString &op : variable->GetOps())
            formatter.OutputTag(TString(tagOperator), {{TString(attrValue), op}});
        // An unset default is left out, so that reading the text again leaves it unset too.
        if (HasDefaultValue(*variable)) {
            const AliasedDataValue &defaultValue = variable->GetDefaultValue();
            formatter.OutputTag(TString(tagDefaultValue),
                {{TString(XMLTokens::attrType), XMLFormatter::FormatIntegerAttribute(defaultValue.value.GetDataType())},
                    {TString(attrValue), DataValueFormatter::Format(defaultValue.value)},
                    {TString(attrAlias), defaultValue.alias}});
        }
        // Attributes may hold values of different types, so each element states its type for
        // ReadValue to parse by.
        for (const auto &[name, value] : variable->GetAttributes())
            formatter.OutputTag(TString(tagAttribute),
                {{TString(XMLTokens::attrName), name},
                    {TString(XMLTokens::attrType), XMLFormatter::FormatIntegerAttribute(value.GetDataType())},
                    {TString(attrValue), DataValueFormatter::Format(value)}});
        WriteValues(formatter, tagCurrentValue, variable->GetCurrentValues());
        // When left out, the text reads back with an empty list of selection values; nothing in it
        // records that there were any.
        if (includeSelectionValues)
            WriteValues(formatter, tagSelectionValue, variable->GetSelectionValues());
    }
    formatter.CloseElement();
    return formatter.GetOutput();
}

// Copies field by field through the setters. A field added to the model must be added here as
// well, or every function that works on a copy loses it without an error.
DBVariableRef CopyVariableDataModel(const Database_Variable_DataModel &variable)
{
    DBVariableRef copy = new Database_Variable_DataModel(
        variable.GetVariableGUID(), variable.GetVariableName(), variable.GetConnectionName(), variable.GetDataType());
    // Set before the current values below; a variable with several values could otherwise fail the
    // count check while being copied.
    copy->SetMultipleValues(variable.GetMultipleValues());
    copy->SetPrompt(variable.IsPrompt());
    copy->SetPromptResponded(variable.IsPromptResponded());
    copy->SetDescription(variable.GetDescription());
    copy->SetSchema(variable.GetSchema());
    copy->SetCollation(variable.GetCollation());
    copy->SetPrecision(variable.GetPrecision());
    copy->SetScale(variable.GetScale());
    copy->SetIsMandatory(variable.GetIsMandatory());
    copy->SetOps(variable.GetOps());
    copy->SetSingleValuesSupported(variable.GetSingleValuesSupported());
    copy->SetRangeValuesSupported(variable.GetRangeValuesSupported());
    copy->SetDefaultValue(variable.GetDefaultValue());
    for (const auto &[name, value] : variable.GetAttributes())
        copy->SetAttribute(name, value);
    // The list is copied but its value objects are shared with the original. They are held as
    // const, so neither variable can change the other's values through them.
    copy->SetCurrentValues(variable.GetCurrentValues());
    copy->SetSelectionValues(variable.GetSelectionValues());
    return copy;
}

// Depends on the parts alone, so reading the same variable from the database again gives the same
// GUID, by which MergeVariables finds the earlier answer. Another order of parts would give GUIDs
// that match no stored ones.
TString GenerateVariableGUID(const TString &schema, const TString &catalogName, const TString &cubeName,
    const TString &variableName, const TString &relationName)
{
    // The quoted form keeps every part whole, so no two sets of parts meet in one text.
    return QualifiedName({schema, catalogName, cubeName, variableName, relationName}).GetFullValue();
}

// An unset default yields a NULL of DT_UNKNOWN, which CheckValues refuses as a current value of a
// variable of any other type.
RefCntPtr<const DBVariableValueDataModel> NewDefaultValueDataModel(const Database_Variable_DataModel &variable)
{
    return new DBVariableValueDataModel(variable.GetDefaultValue());
}

// Puts the kept variables first, in their own order, and then the fresh ones not among them. With
// fresh A, B, C and kept B, X, B the result is B, X, A, C: B has the fresh definition with the
// kept answer, and X stays although it was not read again.
DBVariablesRef MergeVariables(
    const Database_VariablesCollection_DataModel &fresh, const std::vector<DBVariableRef> &kept)
{
    std::map<TString, DBVariableRef> freshByGuid;
    for (const DBVariableRef &variable : fresh.GetVariables())
        freshByGuid.emplace(variable->GetVariableGUID(), variable);
    DBVariablesRef merged = new Database_VariablesCollection_DataModel();
    std::set<TString> keptGuids;
    for (const DBVariableRef &held : kept) {
        // Null entries and repeats are skipped; a repeated GUID would otherwise make AddVariable
        // throw. The set also tells the second loop which fresh variables are already in.
        if (!held || !keptGuids.insert(held->GetVariableGUID()).second)
            continue;
        const auto reread = freshByGuid.find(held->GetVariableGUID());
        // A kept variable without a fresh counterpart goes in as the same object, not as a copy,
        // and so do the fresh ones added below. A later change to them through the merged
        // collection also shows in the source.
        merged->AddVariable(reread == freshByGuid.end() ? held : CarryAnswer(*reread->second, *held));
    }
    for (const DBVariableRef &variable : fresh.GetVariables()) {
        if (keptGuids.count(variable->GetVariableGUID()) == 0)
            merged->AddVariable(variable);
    }
    return merged;
}

// Each variable is a new object, so callers can change the result freely without touching the
// source collection.
DBVariablesRef CopyVariables(const Database_VariablesCollection_DataModel &variables)
{
    DBVariablesRef copy = new Database_VariablesCollection_DataModel();
    for (const DBVariableRef &variable : variables.GetVariables())
        copy->AddVariable(CopyVariableDataModel(*variable));
    return copy;
}

// The mark is an ordinary attribute, so copying and the XML form carry it along without further
// code.
void SetOverrideDescription(Database_Variable_DataModel &variable, bool overrideDescription)
{
    variable.SetAttribute(TString(DatabaseVariableHelpers::attrOverrideDescription), DataValue(overrideDescription));
}

DBVariablesRef SetOverrideDescription(const Database_VariablesCollection_DataModel &variables, bool overrideDescription)
{
    DBVariablesRef copy = CopyVariables(variables);
    for (const DBVariableRef &variable : copy->GetVariables())
        SetOverrideDescription(*variable, overrideDescription);
    return copy;
}

// Renames the relation in each variable that names the old alias exactly, case included. The GUID
// is left as it is, so answers stored under it are still found after the rename.
DBVariablesRef UpdateTableAliases(
    const Database_VariablesCollection_DataModel &variables, const TString &oldAlias, const TString &newAlias)
{
    DBVariablesRef copy = CopyVariables(variables);
    const TString key(XMLTokens::attrDBVarRelationName);
    for (const DBVariableRef &variable : copy->GetVariables()) {
        const DataValue relation = variable->GetAttribute(key);
        // The text pointer is null when the attribute is unset or holds something other than text;
        // such variables stay unchanged.
        if (relation.GetStringIfText() && *relation.GetStringIfText() == oldAlias)
            variable->SetAttribute(key, DataValue(GetBinaryCollation(), newAlias));
    }
    return copy;
}

// Returns the collection's own object, so changes through the result reach the collection. The
// reference is null when no variable has the GUID, and callers have to test for that.
DBVariableRef FindVariable(const TString &guid, const Database_VariablesCollection_DataModel &variables)
{
    const auto &all = variables.GetVariables();
    const auto found = std::find_if(
        all.begin(), all.end(), [&guid](const DBVariableRef &variable) { return variable->GetVariableGUID() == guid; });
    return found == all.end() ? DBVariableRef() : *found;
}

// Applies the answers to a copy, so a refusal halfway, for an unknown variable or a value that
// does not fit, leaves the connection's own variables as they were. Variables without an answer
// are carried over unchanged.
DBVariablesRef UpdateVariableValues(const Database_VariablesCollection_DataModel &connectionVariables,
    const Database_VariablesCollection_DataModel &answers)
{
    DBVariablesRef updated = CopyVariables(connectionVariables);
    for (const DBVariableRef &answer : answers.GetVariables()) {
        const DBVariableRef variable = FindVariable(answer->GetVariableGUID(), *updated);
        if (!variable)
            throw DataSourceException(TString(u"A prompt answer names the variable ") +
                    answer->GetVariableName().GetFullValue() + u", which the connection does not have.",
                kGeneral);
        variable->SetCurrentValues(answer->GetCurrentValues());
        // Set even when the answer holds no values: leaving a prompt empty counts as having
        // responded.
        variable->SetPromptResponded(true);
    }
    return updated;
}

// The replacement takes the position of the variable with the same GUID: A, B updated with a new B
// gives A and the new B. If no GUID matches, the variable is appended.
DBVariablesRef UpdateVariable(
    const Database_VariablesCollection_DataModel &variables, const Database_Variable_DataModel &variable)
{
    DBVariablesRef updated = new Database_VariablesCollection_DataModel();
    bool replaced = false;
    for (const DBVariableRef &held : variables.GetVariables()) {
        const bool same = held->GetVariableGUID() == variable.GetVariableGUID();
        replaced = replaced || same;
        updated->AddVariable(CopyVariableDataModel(same ? variable : *held));
    }
    if (!replaced)
        updated->AddVariable(CopyVariableDataModel(variable));
    return updated;
}

} // namespace DBVariablesDataModelBuilder

namespace DatabaseVariableHelpers {

// Only a prompt still waiting for its answer counts, so an empty collection, or one without
// prompts, gives false.
bool HasUnrespondedPrompt(const Database_VariablesCollection_DataModel &variables)
{
    const auto &all = variables.GetVariables();
    return std::any_of(all.begin(), all.end(),
        [](const DBVariableRef &variable) { return variable->IsPrompt() && !variable->IsPromptResponded(); });
}

bool IsValueTypeStaticList(const Database_Variable_DataModel &variable)
{
    const DataValue valueType = variable.GetAttribute(TString(attrValueType));
    // Points into the local value above, which therefore has to outlive the comparison. It is null
    // for an unset or non-text attribute, and the answer is then false.
    const TString *text = valueType.GetStringIfText();
    return text && *text == valueStaticList;
}

void AddModifiedVariableValuesAttr(Database_Variable_DataModel &variable,
    const Database_VariablesCollection_DataModel *connectionVariables, bool useConnectionValues, bool valuesAnswered)
{
    // A null collection is allowed and means that the variable keeps its own values, as it does
    // when the connection has no variable with its GUID.
    if (useConnectionValues && connectionVariables) {
        const DBVariableRef held =
            DBVariablesDataModelBuilder::FindVariable(variable.GetVariableGUID(), *connectionVariables);
        if (held)
            variable.SetCurrentValues(held->GetCurrentValues());
    }
    // Written for false as well, so a mark left by an earlier call is overwritten.
    variable.SetAttribute(TString(attrModifiedValues), DataValue(valuesAnswered));
}

TString DataServerAliasCheck(const TString &alias, const TString &, const Database_VariablesCollection_DataModel &)
{
    return alias;
}

} // namespace DatabaseVariableHelpers
