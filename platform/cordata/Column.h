#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataType.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corsys/RefCntObject.h"

#include <optional>

// What a field of a data source is. The numbers travel in the definition's "field-class" attribute.
enum ColumnClass : int {
    kColumnClassDatabase = 1,
    kColumnClassCalculation = 2,
    kColumnClassGroup = 3,
    kColumnClassParameter = 4,
    kColumnClassBin = 6,
};

// One field of a data source as its definition lists it: a column of the database, or a field the
// definition computes (a calculation, a group of another field's values, a parameter). The name is
// local to the data source ("[amount]").
class Column : public RefCntObject
{
public:
    Column(FieldName name, DataType dataType, ColumnClass columnClass);

    const FieldName &GetName() const { return m_name; }
    DataType GetDataType() const { return m_dataType; }
    void SetDataType(DataType dataType) { m_dataType = dataType; }
    ColumnClass GetColumnClass() const { return m_class; }
    bool IsParameter() const { return m_class == kColumnClassParameter; }

    // The caption the definition's author gave; the server's caption is the database's own.
    bool HasUserCaption() const { return m_userCaption.has_value(); }
    TString GetUserCaption() const { return m_userCaption.value_or(TString()); }
    void SetUserCaption(const TString &caption) { m_userCaption = caption; }
    bool HasServerCaption() const { return m_serverCaption.has_value(); }
    TString GetServerCaption() const { return m_serverCaption.value_or(TString()); }
    void SetServerCaption(const TString &caption) { m_serverCaption = caption; }
    // The user caption, else the server caption, else the name's leaf.
    TString GetCaption() const;

    // "dimension" or "measure"; empty when the definition does not say.
    const TString &GetRole() const { return m_role; }
    void SetRole(const TString &role) { m_role = role; }
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden) { m_hidden = hidden; }

    bool HasCollation() const { return m_collation.has_value(); }
    // The stated collation; with resolve, the unknown collation when none is stated.
    Collation GetCollation(bool resolve) const;
    void SetCollation(const Collation &collation) { m_collation = collation; }

    // The calculation of a computed field (empty for a database column and a parameter).
    bool HasExprInfo() const { return !m_formula.isEmpty(); }
    const TString &GetFormula() const { return m_formula; }
    void SetFormula(const TString &formula) { m_formula = formula; }
    // Computed by the client over the query's result rather than by the data source.
    bool IsTableCalc() const { return m_tableCalc; }
    void SetTableCalc(bool tableCalc) { m_tableCalc = tableCalc; }
    // A group whose members are values of another field; its formula names that field.
    bool IsCategoricalBin() const { return m_class == kColumnClassGroup; }

    // A parameter's current value (NULL of the parameter's type until set).
    const DataValue &GetValue() const { return m_value; }
    void SetValue(const DataValue &value) { m_value = value; }

    // A copy of every fact under another name.
    RefCntPtr<Column> CloneAs(const FieldName &name) const;
    // Every fact equal.
    bool IsSameAs(const Column &other) const;

protected:
    void SetName(const FieldName &name) { m_name = name; }

private:
    FieldName m_name;
    DataType m_dataType;
    ColumnClass m_class;
    std::optional<TString> m_userCaption;
    std::optional<TString> m_serverCaption;
    TString m_role;
    bool m_hidden = false;
    std::optional<Collation> m_collation;
    TString m_formula;
    bool m_tableCalc = false;
    DataValue m_value;
};
