#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataType.h"
#include "platform/corcore/DateTime.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <type_traits>

class DataValueInspector;

namespace DataValueTypes {
// Kinds of special value: a value of a type that holds no payload. Other kind numbers are carried
// as they come.
enum Special : uint8_t {
    SPECIAL_NONE = 0, // not special: the value holds a payload
    SPECIAL_NULL = 1, // NULL
    SPECIAL_ERROR = 7, // the value could not be read or converted
};
} // namespace DataValueTypes

// One value of a column or a literal: its DataType and either a payload of that type or a special
// kind (NULL and the other special values). A default value is the NULL of DT_UNKNOWN.
//
// Reals may hold NaN and the infinities; their precision and scale (-1 when not given) travel with
// them. Strings carry their collation.
class DataValue
{
public:
    DataValue() : m_int(0) { }
    explicit DataValue(bool value) : m_type(DT_BOOLEAN), m_special(DataValueTypes::SPECIAL_NONE), m_bool(value) { }
    template<typename Integer,
        std::enable_if_t<
            std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> && !std::is_same_v<Integer, char16_t>, int> =
            0>
    explicit DataValue(Integer value)
        : m_type(DT_INTEGER), m_special(DataValueTypes::SPECIAL_NONE), m_int(static_cast<int64_t>(value))
    { }
    explicit DataValue(double value) : m_type(DT_REAL), m_special(DataValueTypes::SPECIAL_NONE), m_real(value) { }
    DataValue(const Collation &collation, const TString &text);
    DataValue(const Collation &collation, TString &&text);
    // A date-time (DT_DATETIME) or a date (DT_DATE, the time of day is dropped).
    explicit DataValue(const DateTime &value, DataType type = DT_DATETIME);

    DataValue(const DataValue &other);
    DataValue(DataValue &&other) noexcept;
    DataValue &operator=(const DataValue &other);
    DataValue &operator=(DataValue &&other) noexcept;
    ~DataValue() { Release(); }

    static DataValue MakeSpecial(uint8_t kind, DataType type);
    static DataValue MakeNull(DataType type) { return MakeSpecial(DataValueTypes::SPECIAL_NULL, type); }

    DataType GetDataType() const { return m_type; }
    bool IsSpecial() const { return m_special != DataValueTypes::SPECIAL_NONE; }
    bool IsSpecial(uint8_t kind) const { return m_special == kind; }
    bool IsNull() const { return m_special == DataValueTypes::SPECIAL_NULL; }
    DataValueTypes::Special GetSpecial() const { return static_cast<DataValueTypes::Special>(m_special); }

    // Readers answer for a special value with 0, false, an empty text or the default DateTime.
    // GetInt: integers; booleans as 0 or 1; reals toward zero, clamped to 64 bits (NaN gives 0).
    int64_t GetInt() const;
    // Reals; integers converted.
    double GetReal() const;
    // Booleans; integers and reals are true when not zero.
    bool GetBool() const;
    // The text of a string; other types give their text form (DataValueFormatter::Format).
    TString GetString() const;
    // The text of a string value without a copy; null for a special value and every other type.
    const TString *GetStringIfText() const { return !IsSpecial() && m_type == DT_STRING ? &m_text : nullptr; }
    // The unknown collation for every value but a string.
    const Collation &GetCollation() const { return m_collation ? *m_collation : GetUnknownCollation(); }
    const DateTime &GetDatetime() const;
    const DateTime &GetDate() const { return GetDatetime(); }
    int8_t GetPrecision() const { return m_precision; }
    int8_t GetScale() const { return m_scale; }

    void SetSpecial(uint8_t kind, DataType type);
    void SetInt(int64_t value);
    void SetReal(double value) { SetDecimal(value, -1, -1); }
    void SetDecimal(double value, int8_t precision, int8_t scale);
    void SetBool(bool value);
    void SetString(const Collation &collation, const TString &text);
    void SetString(const Collation &collation, TString &&text);
    // As SetString with the unknown collation, into the buffer of the text this value holds when
    // the new text fits it: a value refilled row by row (TupleBuilder's refill) then allocates
    // nothing for its text.
    void AssignString(std::u16string_view text);
    // The same from UTF-8; an invalid sequence becomes U+FFFD.
    void AssignUtf8String(std::string_view utf8);
    void SetDatetime(const DateTime &value);
    void SetDate(const DateTime &value);

    // Calls the one inspector operation that fits the value.
    void Accept(DataValueInspector &inspector) const;

    // Total order: special values first (by kind, then type), then by type, integers and reals
    // compared by value with each other; NaN after every other real; strings by code point; dates
    // and date-times by time. Negative, zero or positive.
    int Compare(const DataValue &other) const;
    // Identity: same type and kind, the same payload (reals bit for bit, every NaN equal to every
    // NaN), the same collation, precision and scale. 1 and 1.0 are not equal; Compare says they
    // order alike.
    bool operator==(const DataValue &other) const;
    bool operator!=(const DataValue &other) const { return !(*this == other); }
    bool operator<(const DataValue &other) const { return Compare(other) < 0; }

private:
    // Only a string that is not special holds its text (and may own its collation).
    bool HoldsText() const { return m_type == DT_STRING && m_special == DataValueTypes::SPECIAL_NONE; }
    // Ends the text and the owned collation; the payload is left without a member.
    void Release() noexcept;
    // Releases the payload and takes the type of a value that is not special. Inline: values are
    // set per row of every fetch, most of them numbers that hold nothing to release.
    void Become(DataType type) noexcept
    {
        if (HoldsText() || m_ownsCollation)
            Release();
        m_type = type;
        m_special = DataValueTypes::SPECIAL_NONE;
        m_precision = -1;
        m_scale = -1;
        m_int = 0;
    }
    // The collation as held: null for the unknown one, the shared binary one, else a copy owned.
    void HoldCollation(const Collation &collation);
    // Writes the text held with write(m_text), which leaves it as it was should it fail, with the
    // unknown collation; a value that holds no text is set anew from made(), a TString.
    template<typename Write, typename Make>
    void AssignText(Write write, Make made);
    // Copies or moves the fields of a released value from another.
    void CopyFrom(const DataValue &other);
    void MoveFrom(DataValue &other) noexcept;

    DataType m_type = DT_UNKNOWN;
    uint8_t m_special = DataValueTypes::SPECIAL_NULL;
    int8_t m_precision = -1;
    int8_t m_scale = -1;
    bool m_ownsCollation = false;
    // The collation of a string; null stands for the unknown collation, so that no text is built
    // per value.
    const Collation *m_collation = nullptr;
    // One payload at a time, as the type says: values are built per row of every fetch, and their
    // size is most of a tuple's.
    union {
        int64_t m_int;
        double m_real;
        bool m_bool;
        DateTime m_datetime;
        TString m_text;
    };
};
