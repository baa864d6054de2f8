/*
 * Drives OleDbBinding's write and read with bindings and values drawn from the input. BindingInput
 * turns bytes into numbers, TakeValue turns them into a variant, and the target runs up to 32
 * rounds on one row. The row is not reset between rounds, so a later field can overlap an earlier
 * one.
 */
#include "fuzz/FuzzTarget.h"

#include "platform/cormixins/OLEDBProtocol.h"
#include "platform/cormixins/OleDbBinding.h"
#include "platform/corquery/MetadataRecord.h"

#include <cstring>

namespace {

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuard = 0xCD;
constexpr uint16_t kBindingTypes[] = {OLEDBType::DBTYPE_WSTR, OLEDBType::DBTYPE_I2, OLEDBType::DBTYPE_UI2,
    OLEDBType::DBTYPE_I4, OLEDBType::DBTYPE_UI4, OLEDBType::DBTYPE_I8, OLEDBType::DBTYPE_R8, OLEDBType::DBTYPE_DATE,
    OLEDBType::DBTYPE_BOOL, OLEDBType::DBTYPE_VARIANT, OLEDBType::DBTYPE_NUMERIC};

// Reads the input front to back; past its end every number is 0.
class BindingInput
{
public:
    BindingInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }
    bool AtEnd() const { return m_next >= m_size; }
    // Builds the number low byte first: 0x34 0x12 gives 0x1234. Ask for at most 8 bytes, since a
    // larger shift would be undefined for 64 bits.
    uint64_t Take(size_t bytes)
    {
        uint64_t value = 0;
        for (size_t index = 0; index < bytes; ++index)
            value |= static_cast<uint64_t>(m_next < m_size ? m_data[m_next++] : 0) << (8 * index);
        return value;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_next = 0;
};

Com::Variant TakeValue(BindingInput &input)
{
    Com::Variant value;
    // Remainder 5 falls to the default and returns the variant as constructed; a byte of 11 does
    // so.
    switch (input.Take(1) % 6) {
    case 0:
        return Com::Variant::Null();
    case 1: {
        TString text;
        // Up to 5,999 units, or 11,998 bytes, so a text can be far longer than the widest field.
        const size_t units = input.Take(2) % 6000;
        for (size_t index = 0; index < units; ++index)
            text.push_back(static_cast<char16_t>(input.Take(2)));
        return Com::Variant(text);
    }
    case 2:
        value.get()->vt = Com::VT_I8;
        value.get()->llVal = static_cast<int64_t>(input.Take(8));
        return value;
    case 3: {
        const uint64_t bits = input.Take(8);
        double real = 0;
        std::memcpy(&real, &bits, sizeof(real));
        return Com::Variant::Real(real);
    }
    case 4:
        return Com::Variant::Int32(static_cast<int32_t>(input.Take(4)));
    default:
        return value;
    }
}

} // namespace

// Random rows written through random bindings into a buffer between guard bytes: nothing outside the
// row buffer changes, a wide string field ends with its terminator inside the field (never past
// 4,096 bytes), and what was written reads back without touching the guards either.
COR_FUZZ_TARGET(oledb_bindings)
{
    BindingInput input(data, size);
    // Between 0 and 12,299 bytes; at 0 the row starts right at the trailing guard.
    const size_t rowSize = input.Take(2) % 12300;
    std::vector<uint8_t> buffer(rowSize + 2 * kGuardBytes, kGuard);
    uint8_t *row = buffer.data() + kGuardBytes;
    for (int bindingIndex = 0; bindingIndex < 32 && !input.AtEnd(); ++bindingIndex) {
        OleDb::DBBINDING binding;
        // Offsets reach 65,535 and are not limited to the row, so WriteValue must turn away fields
        // that do not fit, going by rowSize.
        binding.obValue = input.Take(2);
        binding.obLength = input.Take(2);
        binding.obStatus = input.Take(2);
        // Remainders 0 to 7 give each combination of the value, length and status flags.
        binding.dwPart = static_cast<uint32_t>(input.Take(1) % 8);
        binding.cbMaxLen = input.Take(2) % (OLEDBProtocol::kStringFieldBytes + 1);
        binding.wType = kBindingTypes[input.Take(1) % std::size(kBindingTypes)];
        const Com::Variant value = TakeValue(input);
        const OleDb::DBSTATUS status = OleDbBinding::WriteValue(value.value(), binding, row, rowSize);
        for (size_t index = 0; index < kGuardBytes; ++index) {
            CorFuzz::Check(buffer[index] == kGuard, "a byte before the row was written");
            CorFuzz::Check(buffer[kGuardBytes + rowSize + index] == kGuard, "a byte after the row was written");
        }
        const bool written = status == OleDb::DBSTATUS_S_OK || status == OleDb::DBSTATUS_S_TRUNCATED;
        if (!written || (binding.dwPart & OleDb::DBPART_VALUE) == 0)
            continue;
        if (binding.wType == OLEDBType::DBTYPE_WSTR) {
            bool terminated = false;
            // Looks for a zero unit lying wholly inside the field: with cbMaxLen 5 only offsets 0
            // and 2 are tried. Below 2 bytes the loop never runs, so a write reported as
            // successful there fails the check.
            for (size_t offset = 0; offset + 1 < binding.cbMaxLen && !terminated; offset += 2)
                terminated = row[binding.obValue + offset] == 0 && row[binding.obValue + offset + 1] == 0;
            CorFuzz::Check(terminated, "a wide string field has no terminator inside it");
            const TString text = OleDbBinding::ReadWString(row, rowSize, binding.obValue, binding.cbMaxLen);
            // Strictly less, to leave room for the terminator: 8 bytes hold at most 3 units.
            CorFuzz::Check(text.size() * 2 < binding.cbMaxLen, "a wide string read past its field");
        }
        // A VARIANT field owns a copy now: reading it out frees it.
        OleDbBinding::ReadValue(row, rowSize, binding);
        for (size_t index = 0; index < kGuardBytes; ++index)
            CorFuzz::Check(buffer[index] == kGuard && buffer[kGuardBytes + rowSize + index] == kGuard,
                "reading a field back touched the guards");
    }
}
