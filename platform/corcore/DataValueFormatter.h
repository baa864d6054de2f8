#pragma once

#include "platform/corcore/DataValueInspector.h"

#include <map>

// Writes a DataValue as text; DataValueParser reads the text back to the same value.
//
// The text form, per type: integers in decimal; reals in the shortest text that reads back to the
// same double ("0.1", "-0", "1e+300"), "NaN", "Infinity" and "-Infinity"; strings as they are;
// booleans "true" or "false"; dates "YYYY-MM-DD" (format 18); date-times format 10, or format 4
// when there is a fraction (format 12 for a time without a date). A special value is "%null%" for
// NULL and "%special:<kind>%" for the others. So that no string is read as a special value, a
// string that begins with '%' is written with one more '%' in front.
class DataValueFormatter : public DataValueInspector
{
public:
    // Names of the data types: 0 "integer" ... 5 "date", 8 "unknown".
    static const std::map<int32_t, TString> sDataTypeEncodings;

    static constexpr const char16_t *s_nullText = u"%null%";

    static TString Format(const DataValue &value);

    const TString &GetResult() const { return m_result; }

    void InspectSpecial(DataValueTypes::Special kind, DataType type) override;
    void InspectBool(bool value) override;
    void InspectInt(int64_t value) override;
    void InspectReal(double value, int8_t precision, int8_t scale) override;
    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
    void InspectString(const Collation &collation, const TString &text) override;

protected:
    TString m_result;
};

// The name of an enumeration value in one of the platform's name tables (such as
// DataValueFormatter::sDataTypeEncodings); a value the table does not hold raises CorvaneException
// with the platform's text 1237050406.
TString LookupEnumName(const std::map<int32_t, TString> &encodings, int8_t value);
// The value whose name equals the text exactly (case matters), the values tried in ascending
// order; none: with throwIfMissing CorvaneException with text 1237050406, else defaultValue.
int8_t LookupEnumByName(
    const std::map<int32_t, TString> &encodings, const TString &name, bool throwIfMissing, int8_t defaultValue);
