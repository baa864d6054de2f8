#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <map>

// One row of the modelling catalogue's variable view (_SYS_BI.BIMC_VARIABLE_VIEW) while it is
// turned into a variable record.
struct VariableViewRecord
{
    TString catalogName;
    TString cubeName;
    TString variableName;
    TString columnTypeD;
    // A type name, optionally followed by a length, or a precision and scale, in parentheses.
    TString columnSqlType;
    TString valueType;
    TString valueAttribute;
    TString selectionType;
    TString labelColumn;
    int32_t multiLine = 0;
    int32_t mandatory = 0;
    int32_t order = 0;
    TString description;
    TString defaultValue;
    TString defaultLabel;
    TString placeholderName;
    TString valueEntity;
    TString modelElementName;
    TString schema;
    TString relationName;
    DataType dataType = DT_UNKNOWN;
    int8_t precision = -1;
    int8_t scale = -1;
    Collation collation;

    // Sets dataType, precision and scale from columnSqlType; precision and scale only for a real
    // that gives them. A "(" without a ")" after it is refused (DataSourceException): the server
    // sends these texts.
    void ResolveDataType();
};

// The upper-case HANA type names and the DataType each stands for.
const std::map<TString, DataType> &GetHanaTypeNameMap();

// The value a variable's text stands for in its type: a text that does not convert gives the
// special value SPECIAL_ERROR of the type (DataValue::IsSpecial tells the caller).
DataValue ParseVariableValue(
    const TString &text, DataType type, const Collation &collation, int8_t precision, int8_t scale);

// Whether a value entity the catalogue names is an object reference: dot-separated segments, each
// plain (letters, digits, '_', '$', '#', '/') or between double quotes with the inner ones doubled.
// The entity is written into FROM as it stands, so anything else would run as SQL.
bool IsHanaObjectReference(const TString &entity);
