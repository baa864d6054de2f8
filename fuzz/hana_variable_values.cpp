#include "fuzz/FuzzTarget.h"

#include "connectors/hana/VariableViewRecord.h"
#include "platform/cordatamodel/DataSourceException.h"

// A variable's type text and a value text as the HANA modelling catalogue sends them (the two
// parts of the input, split at the first NUL). The type resolves or is refused with a data-source
// error; only a real carries a precision and scale, and only one the text gives in parentheses.
// The value converts to its type or to the type's special value, and never fails otherwise.
COR_FUZZ_TARGET(hana_variable_values)
{
    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    const std::string_view typePart = parts.empty() ? std::string_view() : parts[0];
    const std::string_view valuePart = parts.size() < 2 ? std::string_view() : parts[1];
    VariableViewRecord record;
    record.columnSqlType = CorFuzz::Utf8Text(reinterpret_cast<const uint8_t *>(typePart.data()), typePart.size());
    try {
        record.ResolveDataType();
    } catch (const DataSourceException &) {
        CorFuzz::Check(record.columnSqlType.find(u'(') != TString::npos, "a type without \"(\" is refused");
        return;
    }
    const bool sized = record.columnSqlType.find(u'(') != TString::npos;
    CorFuzz::Check(record.dataType == DT_REAL || (record.precision == -1 && record.scale == -1),
        "a type other than a real has a precision or scale");
    CorFuzz::Check(sized || (record.precision == -1 && record.scale == -1), "a precision or scale from nowhere");

    const TString value = CorFuzz::Utf8Text(reinterpret_cast<const uint8_t *>(valuePart.data()), valuePart.size());
    for (DataType type : {record.dataType, DT_INTEGER, DT_REAL, DT_STRING, DT_DATETIME, DT_BOOLEAN, DT_DATE}) {
        const DataValue parsed = ParseVariableValue(value, type, Collation(), record.precision, record.scale);
        CorFuzz::Check(parsed.GetDataType() == type, "a value of another type");
        CorFuzz::Check(type != DT_STRING || (parsed.GetStringIfText() && *parsed.GetStringIfText() == value),
            "a text value is not the text");
    }
}
