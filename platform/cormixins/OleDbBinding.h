#pragma once

#include "platform/cormixins/OleDb.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

// Moving one column value between a VARIANT and a bound field of a row buffer, as providers write
// rows and consumers read them. Nothing is read or written outside [row, row + rowSize): a binding
// that does not fit is DBSTATUS_E_BADACCESSOR and leaves the buffer alone.
namespace OleDbBinding {

// A value's number or text, as conversions between types read it; empty when it has none.
std::optional<int64_t> VariantToInteger(const Com::VARIANT &value);
std::optional<double> VariantToReal(const Com::VARIANT &value);
std::optional<TString> VariantToText(const Com::VARIANT &value);

// Bytes a fixed-size type takes; 0 for the variable-length wide string and unknown types.
size_t FixedSize(uint16_t wType);
// Whether the binding's parts lie inside the buffer.
bool Fits(const OleDb::DBBINDING &binding, size_t rowSize);

// Writes the value as the binding's type. A wide string is cut at whole UTF-16 units so that it
// and its terminator fit cbMaxLen (DBSTATUS_S_TRUNCATED); its length part holds the full length
// in bytes. NULL and EMPTY give DBSTATUS_S_ISNULL. A bound VARIANT field receives a deep copy the
// consumer must clear.
OleDb::DBSTATUS WriteValue(const Com::VARIANT &value, const OleDb::DBBINDING &binding, uint8_t *row, size_t rowSize);

// The wide string in a field: up to its first NUL, or the field's (and buffer's) end.
TString ReadWString(const uint8_t *row, size_t rowSize, size_t offset, size_t fieldBytes);
// A fixed-size field's bytes as T; zero when it lies outside the buffer.
template<typename T>
T ReadFixed(const uint8_t *row, size_t rowSize, size_t offset)
{
    T value{};
    if (offset <= rowSize && sizeof(T) <= rowSize - offset)
        std::memcpy(&value, row + offset, sizeof(T));
    return value;
}

// The bound field back as a VARIANT (the status part, when bound, decides NULL). A VARIANT field
// is moved out and its place cleared.
Com::Variant ReadValue(uint8_t *row, size_t rowSize, const OleDb::DBBINDING &binding);

} // namespace OleDbBinding
