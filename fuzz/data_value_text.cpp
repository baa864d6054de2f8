#include "fuzz/FuzzTarget.h"

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corsys/CorvaneException.h"

namespace {

constexpr DataType kTypes[] = {DT_INTEGER, DT_REAL, DT_STRING, DT_DATETIME, DT_BOOLEAN, DT_DATE, DT_UNKNOWN};

} // namespace

// Byte 0 picks the type, bytes 1 and 2 the precision and scale, the rest is the text. A value the
// text reads as writes a text form that reads back to the same value (compared by that form, so
// that NaN counts as itself).
COR_FUZZ_TARGET(data_value_text)
{
    if (size < 3)
        return;
    const DataType type = kTypes[data[0] % std::size(kTypes)];
    const auto precision = static_cast<int8_t>(data[1]);
    const auto scale = static_cast<int8_t>(data[2]);
    const TString text = CorFuzz::Utf8Text(data + 3, size - 3);
    const Collation collation;

    const DataValue value = DataValueParser::ParseGeneric(type, collation, precision, scale, text);
    // The throwing form reads the same value, or refuses exactly what reads as an error value
    // ("%special:7%" is the error value's own text, which both forms read).
    try {
        const DataValue thrown = DataValueParser::ParseGeneric(type, collation, precision, scale, text, true);
        CorFuzz::Check(DataValueFormatter::Format(thrown) == DataValueFormatter::Format(value),
            "the throwing form read another value");
    } catch (const CorvaneException &) {
        CorFuzz::Check(value.IsSpecial(DataValueTypes::SPECIAL_ERROR), "the throwing form refused a readable text");
    }
    try {
        DataValueParser::ParseInteger(text);
    } catch (const CorvaneException &) { }
    if (value.IsSpecial(DataValueTypes::SPECIAL_ERROR))
        return;

    const TString written = DataValueFormatter::Format(value);
    const DataValue reread = DataValueParser::ParseGeneric(type, collation, precision, scale, written);
    CorFuzz::Check(DataValueFormatter::Format(reread) == written, "the text form reads back as another value");
}
