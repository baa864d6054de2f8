/*
 * Converts column values between VARIANTs and the raw bytes of a row buffer laid out by a
 * DBBINDING. WriteValue checks the layout with Fits, zeroes the value field, converts through the
 * VariantTo functions, then stores length and status. ReadValue makes the same layout check and
 * lets a bound status decide whether there is a value to read. Fields are copied by bytes because
 * no offset has to be aligned. No state is kept between calls, but a VARIANT field owns what it
 * points to until it is read out or cleared.
 */
#include "platform/cormixins/OleDbBinding.h"

#include "platform/corquery/MetadataRecord.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

using namespace Com;
using namespace OleDb;

namespace {

bool FitsAt(size_t offset, size_t bytes, size_t rowSize)
{
    // Subtracting after the first test avoids the wrap-around that offset + bytes could suffer.
    // With offset 8, bytes 8 and rowSize 12, only 4 bytes remain, so the part does not fit.
    return offset <= rowSize && bytes <= rowSize - offset;
}

std::optional<int64_t> ParseInteger(const TString &text)
{
    const std::string utf8 = text.trimmed().toUtf8();
    int64_t value = 0;
    const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), value);
    // The whole trimmed text must be consumed: "12" gives 12, while "12.5" stops at the point and
    // gives nothing, as do empty text and a number beyond int64_t.
    if (error != std::errc() || end != utf8.data() + utf8.size() || utf8.empty())
        return std::nullopt;
    return value;
}

// Same whole-text rule as ParseInteger, but fractions and exponents count: "1e3" gives 1000.
std::optional<double> ParseReal(const TString &text)
{
    const std::string utf8 = text.trimmed().toUtf8();
    double value = 0;
    const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), value);
    if (error != std::errc() || end != utf8.data() + utf8.size() || utf8.empty())
        return std::nullopt;
    return value;
}

} // namespace

namespace OleDbBinding {

// Gives a value only when it is a whole number. VT_DATE is not among the cases, so a date never
// becomes an integer.
std::optional<int64_t> VariantToInteger(const VARIANT &value)
{
    switch (value.vt) {
    case VT_I2:
        return value.iVal;
    case VT_UI2:
        return value.uiVal;
    case VT_I4:
        return value.lVal;
    case VT_UI4:
        return value.ulVal;
    case VT_I8:
        return value.llVal;
    case VT_BOOL:
        // VARIANT_TRUE is stored as -1; it is turned into 1 here so that numbers and text made
        // from a boolean read 1 or 0.
        return value.boolVal != VARIANT_FALSE ? 1 : 0;
    case VT_R8:
        // The limit lies just under 2^63 (about 9.22e18), which keeps the cast below defined. 2.0
        // passes as 2; 2.5, NaN and infinities are refused.
        if (!std::isfinite(value.dblVal) || std::trunc(value.dblVal) != value.dblVal ||
            std::fabs(value.dblVal) > 9.0e18)
            return std::nullopt;
        return static_cast<int64_t>(value.dblVal);
    case VT_BSTR:
        return ParseInteger(BstrToString(value.bstrVal));
    default:
        return std::nullopt;
    }
}

// Reals, dates and text are handled first because VariantToInteger refuses dates and fractions.
// What remains are integers and booleans, and integers beyond 2^53 may be rounded.
std::optional<double> VariantToReal(const VARIANT &value)
{
    if (value.vt == VT_R8 || value.vt == VT_DATE)
        return value.dblVal;
    if (value.vt == VT_BSTR)
        return ParseReal(BstrToString(value.bstrVal));
    if (std::optional<int64_t> integer = VariantToInteger(value))
        return static_cast<double>(*integer);
    return std::nullopt;
}

std::optional<TString> VariantToText(const VARIANT &value)
{
    if (value.vt == VT_BSTR)
        return BstrToString(value.bstrVal);
    if (value.vt == VT_R8 || value.vt == VT_DATE) {
        char buffer[64];
        // to_chars without a precision writes the shortest text that reads back as the same
        // double, independent of locale. A date therefore comes out as its serial number, not as a
        // calendar date.
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value.dblVal);
        if (error != std::errc())
            return std::nullopt;
        return TString::fromUtf8(std::string_view(buffer, end - buffer));
    }
    if (std::optional<int64_t> integer = VariantToInteger(value))
        return TString::number(static_cast<long long>(*integer));
    return std::nullopt;
}

} // namespace OleDbBinding

namespace {

using OleDbBinding::VariantToInteger;
using OleDbBinding::VariantToReal;
using OleDbBinding::VariantToText;

// Narrows through int64_t and reports a value outside T's range instead of wrapping it: 70000 for
// int16_t and -1 for uint16_t both give DBSTATUS_E_DATAOVERFLOW. On failure the field is left as
// the caller prepared it.
template<typename T>
DBSTATUS StoreInteger(const VARIANT &value, uint8_t *field)
{
    const std::optional<int64_t> integer = VariantToInteger(value);
    if (!integer)
        return DBSTATUS_E_CANTCONVERTVALUE;
    // The upper bound is compared as unsigned, and only for positive values, since a negative one
    // would turn into a huge unsigned number.
    if (*integer < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (*integer > 0 && static_cast<uint64_t>(*integer) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
        return DBSTATUS_E_DATAOVERFLOW;
    const T stored = static_cast<T>(*integer);
    std::memcpy(field, &stored, sizeof(T));
    return DBSTATUS_S_OK;
}

// The text cut to the field, never between the two units of a surrogate pair.
DBSTATUS StoreWString(const TString &text, uint8_t *field, size_t fieldBytes, size_t *fullBytes)
{
    // One unit is set aside for the terminator, so fieldBytes must be at least 2 or the
    // subtraction wraps; Fits guarantees that. A field of 10 bytes holds 4 units and the
    // terminator.
    const size_t capacity = fieldBytes / sizeof(char16_t) - 1;
    size_t kept = text.size();
    DBSTATUS status = DBSTATUS_S_OK;
    if (kept > capacity) {
        kept = capacity;
        // A high surrogate in the last kept place has lost its partner to the cut, so it goes too.
        // Three letters followed by a pair, cut to 4 units, keep just the 3 letters.
        if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF)
            --kept;
        status = DBSTATUS_S_TRUNCATED;
    }
    std::memcpy(field, text.data(), kept * sizeof(char16_t));
    const char16_t terminator = u'\0';
    std::memcpy(field + kept * sizeof(char16_t), &terminator, sizeof(terminator));
    *fullBytes = text.size() * sizeof(char16_t);
    return status;
}

size_t ValueBytes(const DBBINDING &binding)
{
    return binding.wType == OLEDBType::DBTYPE_WSTR ? binding.cbMaxLen : OleDbBinding::FixedSize(binding.wType);
}

} // namespace

namespace OleDbBinding {

// A type that gets 0 here is refused by Fits unless it is DBTYPE_WSTR, so a new type needs a size
// here as well as a case in WriteValue and ReadValue.
size_t FixedSize(uint16_t wType)
{
    switch (wType) {
    case OLEDBType::DBTYPE_I2:
    case OLEDBType::DBTYPE_UI2:
    case OLEDBType::DBTYPE_BOOL:
        return 2;
    case OLEDBType::DBTYPE_I4:
    case OLEDBType::DBTYPE_UI4:
        return 4;
    case OLEDBType::DBTYPE_I8:
    case OLEDBType::DBTYPE_R8:
    case OLEDBType::DBTYPE_DATE:
        return 8;
    case OLEDBType::DBTYPE_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// Collects just the parts that dwPart asks for, then checks each against the buffer and against
// the parts before it. Offsets of parts not asked for are ignored.
bool Fits(const DBBINDING &binding, size_t rowSize)
{
    struct Part
    {
        size_t offset;
        size_t bytes;
    };
    Part parts[3];
    size_t count = 0;
    if ((binding.dwPart & DBPART_VALUE) != 0) {
        const size_t bytes = ValueBytes(binding);
        // Zero bytes means an unknown type or a string field without room; a string needs at least
        // its terminator.
        if (bytes == 0 || (binding.wType == OLEDBType::DBTYPE_WSTR && bytes < sizeof(char16_t)))
            return false;
        parts[count++] = {binding.obValue, bytes};
    }
    if ((binding.dwPart & DBPART_LENGTH) != 0)
        parts[count++] = {binding.obLength, sizeof(size_t)};
    if ((binding.dwPart & DBPART_STATUS) != 0)
        parts[count++] = {binding.obStatus, sizeof(DBSTATUS)};
    for (size_t index = 0; index < count; ++index) {
        if (!FitsAt(parts[index].offset, parts[index].bytes, rowSize))
            return false;
        // A part written over another would corrupt it (a VARIANT's pointers among them).
        for (size_t other = 0; other < index; ++other) {
            // Ranges are half-open, so parts may touch: a value at 0 to 8 and a length starting at
            // 8 are fine, while a 4-byte value at 0 and a status at 2 collide. The sums cannot
            // wrap, as both parts have already passed FitsAt.
            if (parts[index].offset < parts[other].offset + parts[other].bytes &&
                parts[other].offset < parts[index].offset + parts[index].bytes)
                return false;
        }
    }
    return true;
}

DBSTATUS WriteValue(const VARIANT &value, const DBBINDING &binding, uint8_t *row, size_t rowSize)
{
    if (!row || !Fits(binding, rowSize))
        return DBSTATUS_E_BADACCESSOR;
    DBSTATUS status = DBSTATUS_S_OK;
    size_t length = 0;
    if ((binding.dwPart & DBPART_VALUE) != 0) {
        uint8_t *field = row + binding.obValue;
        // Zeroing means that a NULL or failed conversion leaves no bytes of an earlier row, and a
        // string field reads as empty. It releases nothing, so a VARIANT still owned by the field
        // must be cleared or read out before the row is reused.
        std::memset(field, 0, ValueBytes(binding));
        if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
            // A VARIANT field can carry NULL or EMPTY itself, so its status stays OK and ReadValue
            // returns the original kind. Neither owns memory, so copying the bytes is enough.
            status = binding.wType == OLEDBType::DBTYPE_VARIANT ? DBSTATUS_S_OK : DBSTATUS_S_ISNULL;
            if (binding.wType == OLEDBType::DBTYPE_VARIANT)
                std::memcpy(field, &value, sizeof(VARIANT));
        } else {
            switch (binding.wType) {
            case OLEDBType::DBTYPE_I2:
                status = StoreInteger<int16_t>(value, field);
                break;
            case OLEDBType::DBTYPE_UI2:
                status = StoreInteger<uint16_t>(value, field);
                break;
            case OLEDBType::DBTYPE_I4:
                status = StoreInteger<int32_t>(value, field);
                break;
            case OLEDBType::DBTYPE_UI4:
                status = StoreInteger<uint32_t>(value, field);
                break;
            case OLEDBType::DBTYPE_I8:
                status = StoreInteger<int64_t>(value, field);
                break;
            case OLEDBType::DBTYPE_BOOL: {
                // Goes through VariantToInteger, so the text "1" is true, while "true" and 0.5
                // cannot be converted and leave VARIANT_FALSE with an error status.
                const std::optional<int64_t> integer = VariantToInteger(value);
                const int16_t flag = integer && *integer != 0 ? VARIANT_TRUE : VARIANT_FALSE;
                std::memcpy(field, &flag, sizeof(flag));
                status = integer ? DBSTATUS_S_OK : DBSTATUS_E_CANTCONVERTVALUE;
                break;
            }
            case OLEDBType::DBTYPE_R8:
            case OLEDBType::DBTYPE_DATE: {
                const std::optional<double> real = VariantToReal(value);
                if (real)
                    std::memcpy(field, &*real, sizeof(double));
                status = real ? DBSTATUS_S_OK : DBSTATUS_E_CANTCONVERTVALUE;
                break;
            }
            case OLEDBType::DBTYPE_WSTR: {
                const std::optional<TString> text = VariantToText(value);
                status = text ? StoreWString(*text, field, binding.cbMaxLen, &length) : DBSTATUS_E_CANTCONVERTVALUE;
                break;
            }
            case OLEDBType::DBTYPE_VARIANT: {
                VARIANT copy;
                VariantInit(&copy);
                status = Succeeded(VariantCopy(&copy, &value)) ? DBSTATUS_S_OK : DBSTATUS_E_CANTCONVERTVALUE;
                // The bytes carry ownership into the row. Clearing the local copy afterwards would
                // leave the row pointing at freed memory.
                std::memcpy(field, &copy, sizeof(VARIANT));
                break;
            }
            default:
                status = DBSTATUS_E_CANTCONVERTVALUE;
            }
        }
        // Strings have set their own length, which stays the full one when cut: 10 units in a
        // field of 12 bytes store 5 but report 20 bytes. For other types, NULL and failed
        // conversions report 0.
        if (binding.wType != OLEDBType::DBTYPE_WSTR && status == DBSTATUS_S_OK)
            length = ValueBytes(binding);
    }
    if ((binding.dwPart & DBPART_LENGTH) != 0)
        std::memcpy(row + binding.obLength, &length, sizeof(length));
    if ((binding.dwPart & DBPART_STATUS) != 0)
        std::memcpy(row + binding.obStatus, &status, sizeof(status));
    return status;
}

TString ReadWString(const uint8_t *row, size_t rowSize, size_t offset, size_t fieldBytes)
{
    if (!row || offset >= rowSize)
        return TString();
    // Clamping to the buffer keeps the loop inside the row even when fieldBytes is larger than
    // what is left. An odd last byte is ignored.
    const size_t bytes = std::min(fieldBytes, rowSize - offset);
    const size_t units = bytes / sizeof(char16_t);
    TString text;
    for (size_t index = 0; index < units; ++index) {
        char16_t unit = 0;
        std::memcpy(&unit, row + offset + index * sizeof(char16_t), sizeof(unit));
        if (unit == u'\0')
            break;
        text.push_back(unit);
    }
    return text;
}

Variant ReadValue(uint8_t *row, size_t rowSize, const DBBINDING &binding)
{
    Variant result;
    // An unusable binding, or one without a value part, yields a default-constructed Variant,
    // unlike the explicit Null returned for a status that marks no value.
    if (!row || !Fits(binding, rowSize) || (binding.dwPart & DBPART_VALUE) == 0)
        return result;
    if ((binding.dwPart & DBPART_STATUS) != 0) {
        const DBSTATUS status = ReadFixed<DBSTATUS>(row, rowSize, binding.obStatus);
        // A truncated string still holds usable text. Other statuses return before the field is
        // touched, so a VARIANT field is emptied only when its value is really taken.
        if (status != DBSTATUS_S_OK && status != DBSTATUS_S_TRUNCATED)
            return Variant::Null();
    }
    const size_t offset = binding.obValue;
    VARIANT &out = *result.get();
    switch (binding.wType) {
    case OLEDBType::DBTYPE_I2:
        out.vt = VT_I2;
        out.iVal = ReadFixed<int16_t>(row, rowSize, offset);
        break;
    case OLEDBType::DBTYPE_UI2:
        out.vt = VT_UI2;
        out.uiVal = ReadFixed<uint16_t>(row, rowSize, offset);
        break;
    case OLEDBType::DBTYPE_I4:
        out.vt = VT_I4;
        out.lVal = ReadFixed<int32_t>(row, rowSize, offset);
        break;
    case OLEDBType::DBTYPE_UI4:
        out.vt = VT_UI4;
        out.ulVal = ReadFixed<uint32_t>(row, rowSize, offset);
        break;
    case OLEDBType::DBTYPE_I8:
        out.vt = VT_I8;
        out.llVal = ReadFixed<int64_t>(row, rowSize, offset);
        break;
    case OLEDBType::DBTYPE_BOOL:
        out.vt = VT_BOOL;
        out.boolVal = ReadFixed<int16_t>(row, rowSize, offset);
        break;
    case OLEDBType::DBTYPE_R8:
        out.vt = VT_R8;
        out.dblVal = ReadFixed<double>(row, rowSize, offset);
        break;
    case OLEDBType::DBTYPE_DATE:
        out.vt = VT_DATE;
        out.date = ReadFixed<double>(row, rowSize, offset);
        break;
    case OLEDBType::DBTYPE_WSTR:
        result = Variant(ReadWString(row, rowSize, offset, binding.cbMaxLen));
        break;
    case OLEDBType::DBTYPE_VARIANT: {
        // A row buffer's field need not be aligned for a VARIANT: the value moves out and the
        // emptied one in by bytes.
        std::memcpy(&out, row + offset, sizeof(VARIANT));
        // Without this reset the row and the result would own the same string, and clearing both
        // would free it twice.
        VARIANT emptied;
        VariantInit(&emptied);
        std::memcpy(row + offset, &emptied, sizeof(VARIANT));
        break;
    }
    default:
        break;
    }
    return result;
}

} // namespace OleDbBinding
