/*
 * Turns a value into text by visiting it: Format makes a formatter, Accept calls the one operation
 * that fits the value, and that operation leaves its text in m_result for GetResult. Each
 * operation overwrites the result, so a formatter holds the text of the last value it visited. The
 * two lookup functions search the platform's name tables, one by number and one by name.
 */
#include "platform/corcore/DataValueFormatter.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <charconv>
#include <cmath>

namespace {

// "The value is not a known enumeration value.": it names no value, since one caller raises it
// without one.
constexpr uint32_t kUnknownEnumValueText = 1237050406;

} // namespace

const std::map<int32_t, TString> DataValueFormatter::sDataTypeEncodings = {
    {DT_INTEGER, u"integer"},
    {DT_REAL, u"real"},
    {DT_STRING, u"string"},
    {DT_DATETIME, u"datetime"},
    {DT_BOOLEAN, u"boolean"},
    {DT_DATE, u"date"},
    {DT_UNKNOWN, u"unknown"},
};

TString DataValueFormatter::Format(const DataValue &value)
{
    DataValueFormatter formatter;
    value.Accept(formatter);
    return formatter.GetResult();
}

void DataValueFormatter::InspectSpecial(DataValueTypes::Special kind, DataType)
{
    if (kind == DataValueTypes::SPECIAL_NULL) {
        m_result = s_nullText;
        return;
    }
    // An error value, kind 7, becomes "%special:7%". The type is not written, so the reader of the
    // text has to know it.
    m_result = TString(u"%special:") + TString::number(static_cast<int>(kind)) + u"%";
}

void DataValueFormatter::InspectBool(bool value)
{
    m_result = value ? u"true" : u"false";
}

void DataValueFormatter::InspectInt(int64_t value)
{
    m_result = TString::number(static_cast<long long>(value));
}

void DataValueFormatter::InspectReal(double value, int8_t, int8_t)
{
    // NaN and the infinities are written by hand so that they have the fixed spellings the parser
    // looks for.
    if (std::isnan(value)) {
        m_result = u"NaN";
        return;
    }
    if (std::isinf(value)) {
        m_result = value > 0 ? u"Infinity" : u"-Infinity";
        return;
    }
    // The shortest text that reads back to the same double.
    char buffer[64];
    // The shortest form of a double takes at most 24 characters, so the buffer has room to spare.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_result = TString(buffer, static_cast<TString::size_type>(written.ptr - buffer));
}

void DataValueFormatter::InspectDate(const DateTime &value)
{
    m_result = value.Format(LookupDateTimeParsingFormatString(DTPF_DATE));
}

void DataValueFormatter::InspectDatetime(const DateTime &value)
{
    m_result = value.Format();
}

void DataValueFormatter::InspectString(const Collation &, const TString &text)
{
    // Only the first character matters: the string "%null%" is written as "%%null%", while "5%"
    // stays as it is.
    m_result = text.startsWith(u"%") ? u"%" + text : text;
}

TString LookupEnumName(const std::map<int32_t, TString> &encodings, int8_t value)
{
    const auto found = encodings.find(static_cast<int32_t>(value));
    if (found == encodings.end())
        throw CorvaneException(LookupTStr(kUnknownEnumValueText));
    return found->second;
}

// Walks the whole table because it is keyed by number, not by name. If two numbers share a name,
// the lower one is returned.
int8_t LookupEnumByName(
    const std::map<int32_t, TString> &encodings, const TString &name, bool throwIfMissing, int8_t defaultValue)
{
    for (const auto &[value, entryName] : encodings)
        if (entryName == name)
            return static_cast<int8_t>(value);
    if (throwIfMissing)
        throw CorvaneException(LookupTFmtStr(kUnknownEnumValueText).arg(name));
    return defaultValue;
}
