/*
 * Implements a tagged union for one column value: the type and the special kind together say which
 * member is alive, and text is the one payload that is destroyed explicitly. Setters end the old
 * payload through Become or Release before a new one is written, except that AssignText can refill
 * held text in place. Copies and moves go through CopyFrom and MoveFrom, which need a target that
 * holds nothing. Readers and comparisons look at the special kind before touching a payload,
 * because a special value keeps its type but has none.
 */
#include "platform/corcore/DataValue.h"

#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueInspector.h"
#include "platform/corsys/CorvaneException.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

namespace {

// Needs only operator<. NaN would come out equal to everything here, so CompareNumbers deals with
// it first.
template<typename T>
int ThreeWay(const T &left, const T &right)
{
    if (left < right)
        return -1;
    return right < left ? 1 : 0;
}

// Integers and reals are numbered 0 and 1, next to each other, so Compare can mix them by value
// and still place both on the same side of every other type.
bool IsNumeric(DataType type)
{
    return type == DT_INTEGER || type == DT_REAL;
}

// Integers and reals ordered by value without losing 64-bit precision; NaN after everything.
int CompareNumbers(const DataValue &left, const DataValue &right)
{
    if (left.GetDataType() == DT_INTEGER && right.GetDataType() == DT_INTEGER)
        return ThreeWay(left.GetInt(), right.GetInt());
    if (left.GetDataType() == DT_REAL && right.GetDataType() == DT_REAL) {
        const double a = left.GetReal();
        const double b = right.GetReal();
        // Compares the flags, not the numbers: NaN against 1.0 is true against false and gives 1,
        // and two NaNs give 0.
        if (std::isnan(a) || std::isnan(b))
            return ThreeWay(std::isnan(a), std::isnan(b));
        return ThreeWay(a, b);
    }
    const bool leftIsInt = left.GetDataType() == DT_INTEGER;
    const int64_t integer = leftIsInt ? left.GetInt() : right.GetInt();
    const double real = leftIsInt ? right.GetReal() : left.GetReal();
    int order; // integer against real
    // These three tests also keep the cast below defined: NaN and reals outside the 64-bit range
    // never reach it. The bound -2^63 itself fits and goes on to the last branch.
    if (std::isnan(real)) {
        order = -1;
    } else if (real >= 9223372036854775808.0) {
        order = -1;
    } else if (real < -9223372036854775808.0) {
        order = 1;
    } else {
        // Compares as integers, since turning the integer into a double could round it:
        // 9007199254740993 against 9007199254740992.0 gives 1, not 0. When the whole parts agree,
        // a fraction makes the real larger: -3 against -2.5 floors to -3 and gives -1.
        const double whole = std::floor(real);
        const int64_t wholeInt = static_cast<int64_t>(whole);
        if (integer != wholeInt)
            order = integer < wholeInt ? -1 : 1;
        else
            order = real > whole ? -1 : 0;
    }
    // The order was worked out as integer against real, so it is turned round when the real is on
    // the left.
    return leftIsInt ? order : -order;
}

// Text in code-point order, as servers order it under a binary collation: UTF-16 code units agree
// with it except that the surrogates of characters above U+FFFF would sort before U+E000 to U+FFFF.
int CompareCodePoints(std::u16string_view left, std::u16string_view right)
{
    const auto mismatch = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    // One text is a prefix of the other, or they are equal, so the shorter one comes first. This
    // also keeps the end iterators from being read below.
    if (mismatch.first == left.end() || mismatch.second == right.end())
        return ThreeWay(left.size(), right.size());
    // Swaps the two top ranges: surrogates move to 0xF800-0xFFFF and units from 0xE000 up move
    // down to 0xD800-0xF7FF. U+FFFF thus ranks 0xF7FF, below the 0xF800 of the first surrogate of
    // U+10000.
    const auto rank = [](char16_t unit) -> std::uint32_t {
        if (unit >= 0xD800 && unit < 0xE000)
            return unit + 0x2000u;
        return unit >= 0xE000 ? unit - 0x800u : unit;
    };
    return ThreeWay(rank(*mismatch.first), rank(*mismatch.second));
}

} // namespace

DataValue::DataValue(const Collation &collation, const TString &text) : DataValue(collation, TString(text))
{ }

DataValue::DataValue(const Collation &collation, TString &&text)
    : m_type(DT_STRING), m_special(DataValueTypes::SPECIAL_NONE), m_text(std::move(text))
{
    try {
        HoldCollation(collation);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, and a union member
        // is not destroyed by itself, so the text has to be ended by hand.
        m_text.~TString();
        throw;
    }
}

DataValue::DataValue(const DateTime &value, DataType type)
    : m_type(type), m_special(DataValueTypes::SPECIAL_NONE), m_datetime(type == DT_DATE ? value.GetDatePart() : value)
{
    COR_CHECK(type == DT_DATETIME || type == DT_DATE);
}

// Starts with the integer member and the default fields, which is the empty state CopyFrom
// expects.
DataValue::DataValue(const DataValue &other) : m_int(0)
{
    CopyFrom(other);
}

DataValue::DataValue(DataValue &&other) noexcept : m_int(0)
{
    MoveFrom(other);
}

DataValue &DataValue::operator=(const DataValue &other)
{
    if (this == &other)
        return *this;
    // The copy can throw while allocating, so it is made before anything is released. The steps
    // after it cannot throw, so a failed assignment leaves this value unchanged.
    DataValue copy(other);
    Release();
    MoveFrom(copy);
    return *this;
}

DataValue &DataValue::operator=(DataValue &&other) noexcept
{
    // Without this test, Release would destroy the very payload that is about to be moved.
    if (this == &other)
        return *this;
    Release();
    MoveFrom(other);
    return *this;
}

DataValue DataValue::MakeSpecial(uint8_t kind, DataType type)
{
    DataValue value;
    value.SetSpecial(kind, type);
    return value;
}

// Leaves the NULL of DT_UNKNOWN, so a second call, or the destructor after it, finds nothing to
// free. Precision and scale are left to the caller to overwrite.
void DataValue::Release() noexcept
{
    // Must come before the type and kind are reset, because HoldsText reads them.
    if (HoldsText())
        m_text.~TString();
    if (m_ownsCollation)
        delete m_collation;
    m_collation = nullptr;
    m_ownsCollation = false;
    m_type = DT_UNKNOWN;
    m_special = DataValueTypes::SPECIAL_NULL;
}

// Expects m_collation to be null and not owned, as it is after construction or Release. The
// addresses are tried first, which spares a full comparison for the two shared collations.
void DataValue::HoldCollation(const Collation &collation)
{
    const Collation &unknown = GetUnknownCollation();
    const Collation &binary = GetBinaryCollation();
    if (&collation == &unknown || collation == unknown)
        return;
    if (&collation == &binary || collation == binary) {
        m_collation = &binary;
        return;
    }
    // A copy is taken because the caller's collation may not live as long as this value. The
    // owning flag is set only once the allocation has succeeded.
    m_collation = new Collation(collation);
    m_ownsCollation = true;
}

// The target must be released or freshly constructed: old text would not be destroyed, and a
// branch without text leaves the collation fields as they are.
void DataValue::CopyFrom(const DataValue &other)
{
    if (other.HoldsText()) {
        // Text and collation are both allocated before a member is written. If the second
        // allocation throws, the local text cleans itself up and the target still holds nothing.
        TString text(other.m_text);
        const Collation *collation = other.m_collation;
        if (other.m_ownsCollation)
            collation = new Collation(*other.m_collation);
        ::new (&m_text) TString(std::move(text));
        m_collation = collation;
        m_ownsCollation = other.m_ownsCollation;
    } else if (other.IsSpecial()) {
        m_int = 0;
    } else if (other.m_type == DT_DATETIME || other.m_type == DT_DATE) {
        ::new (&m_datetime) DateTime(other.m_datetime);
    } else if (other.m_type == DT_REAL) {
        m_real = other.m_real;
    } else if (other.m_type == DT_BOOLEAN) {
        m_bool = other.m_bool;
    } else {
        m_int = other.m_int;
    }
    m_type = other.m_type;
    m_special = other.m_special;
    m_precision = other.m_precision;
    m_scale = other.m_scale;
}

void DataValue::MoveFrom(DataValue &other) noexcept
{
    // Without text there is nothing to allocate, so CopyFrom does not break the noexcept promise
    // and the source keeps its value.
    if (!other.HoldsText()) {
        CopyFrom(other);
        return;
    }
    ::new (&m_text) TString(std::move(other.m_text));
    // Takes over ownership so that the collation is deleted once. The source remains a string with
    // the unknown collation, and its destructor still ends the moved-from text.
    m_collation = std::exchange(other.m_collation, nullptr);
    m_ownsCollation = std::exchange(other.m_ownsCollation, false);
    m_type = other.m_type;
    m_special = other.m_special;
    m_precision = other.m_precision;
    m_scale = other.m_scale;
}

void DataValue::SetSpecial(uint8_t kind, DataType type)
{
    // Kind 0 would claim a payload that does not exist; with DT_STRING, HoldsText would then be
    // true with no text constructed.
    COR_CHECK(kind != DataValueTypes::SPECIAL_NONE);
    Become(type);
    // Set after Become, which resets the kind to SPECIAL_NONE.
    m_special = kind;
}

void DataValue::SetInt(int64_t value)
{
    Become(DT_INTEGER);
    m_int = value;
}

void DataValue::SetDecimal(double value, int8_t precision, int8_t scale)
{
    Become(DT_REAL);
    m_real = value;
    // Set after Become, which resets both to -1.
    m_precision = precision;
    m_scale = scale;
}

void DataValue::SetBool(bool value)
{
    Become(DT_BOOLEAN);
    m_bool = value;
}

void DataValue::SetString(const Collation &collation, const TString &text)
{
    SetString(collation, TString(text));
}

void DataValue::SetString(const Collation &collation, TString &&text)
{
    // Made apart first, so that a failure leaves this value as it was.
    DataValue value(collation, std::move(text));
    // The collation passed in may be this value's own: the new value has already taken what it
    // needs from it before the release.
    Release();
    MoveFrom(value);
}

template<typename Write, typename Make>
void DataValue::AssignText(Write write, Make made)
{
    if (!HoldsText()) {
        SetString(GetUnknownCollation(), made());
        return;
    }
    // Runs before any other field changes, so if it throws, the collation still matches the old
    // text.
    write(m_text);
    if (m_ownsCollation)
        delete m_collation;
    m_collation = nullptr;
    m_ownsCollation = false;
    m_precision = -1;
    m_scale = -1;
}

void DataValue::AssignString(std::u16string_view text)
{
    AssignText([text](TString &held) { held.assign(text); }, [text] { return TString(text); });
}

void DataValue::AssignUtf8String(std::string_view utf8)
{
    AssignText(
        [utf8](TString &held) { TextCodec::AssignUtf8(held, utf8); }, [utf8] { return TString::fromUtf8(utf8); });
}

void DataValue::SetDatetime(const DateTime &value)
{
    Become(DT_DATETIME);
    ::new (&m_datetime) DateTime(value);
}

void DataValue::SetDate(const DateTime &value)
{
    Become(DT_DATE);
    ::new (&m_datetime) DateTime(value.GetDatePart());
}

const DateTime &DataValue::GetDatetime() const
{
    // A static, because the method returns a reference and needs something that outlives the call
    // when there is no date.
    static const DateTime none;
    if (IsSpecial() || (m_type != DT_DATETIME && m_type != DT_DATE))
        return none;
    return m_datetime;
}

int64_t DataValue::GetInt() const
{
    if (IsSpecial())
        return 0;
    switch (m_type) {
    case DT_INTEGER:
        return m_int;
    case DT_BOOLEAN:
        return m_bool ? 1 : 0;
    case DT_REAL:
        if (std::isnan(m_real))
            return 0;
        // As a double this limit rounds to 2^63, so the test catches every real too large for the
        // cast, which would be undefined for it. 1e300 gives the largest integer, while 2.9 passes
        // on and gives 2 and -2.9 gives -2.
        if (m_real >= 9223372036854775807.0)
            return std::numeric_limits<int64_t>::max();
        if (m_real <= -9223372036854775808.0)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(m_real);
    default:
        return 0;
    }
}

double DataValue::GetReal() const
{
    if (IsSpecial())
        return 0.0;
    switch (m_type) {
    case DT_REAL:
        return m_real;
    case DT_INTEGER:
        // Integers beyond 2^53 in size may be rounded.
        return static_cast<double>(m_int);
    case DT_BOOLEAN:
        return m_bool ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

bool DataValue::GetBool() const
{
    if (IsSpecial())
        return false;
    switch (m_type) {
    case DT_BOOLEAN:
        return m_bool;
    case DT_INTEGER:
        return m_int != 0;
    case DT_REAL:
        // NaN counts as true, since it differs from zero; -0.0 counts as false.
        return m_real != 0.0;
    default:
        return false;
    }
}

TString DataValue::GetString() const
{
    if (IsSpecial())
        return TString();
    // Skips the formatter, which would double a leading '%': the text "%a" comes back as "%a", not
    // "%%a". Likewise a NULL gave an empty text above, not "%null%".
    if (m_type == DT_STRING)
        return m_text;
    return DataValueFormatter::Format(*this);
}

void DataValue::Accept(DataValueInspector &inspector) const
{
    if (IsSpecial()) {
        inspector.InspectSpecial(GetSpecial(), m_type);
        return;
    }
    switch (m_type) {
    case DT_INTEGER:
        inspector.InspectInt(m_int);
        return;
    case DT_REAL:
        inspector.InspectReal(m_real, m_precision, m_scale);
        return;
    case DT_STRING:
        inspector.InspectString(GetCollation(), m_text);
        return;
    case DT_DATETIME:
        inspector.InspectDatetime(m_datetime);
        return;
    case DT_BOOLEAN:
        inspector.InspectBool(m_bool);
        return;
    case DT_DATE:
        inspector.InspectDate(m_datetime);
        return;
    // A type with no case here has no payload to hand over, so it raises an exception instead of
    // being passed by in silence.
    default:
        ThrowLogicException(TString(__FILE__), __LINE__, u"IsSpecial()");
    }
}

int DataValue::Compare(const DataValue &other) const
{
    if (IsSpecial() || other.IsSpecial()) {
        if (IsSpecial() != other.IsSpecial())
            return IsSpecial() ? -1 : 1;
        // A smaller kind comes first, so NULL (1) sorts before an error (7). With the same kind
        // the type decides: the NULL integer (0) comes before the NULL string (2).
        if (m_special != other.m_special)
            return ThreeWay(m_special, other.m_special);
        return ThreeWay(static_cast<int>(m_type), static_cast<int>(other.m_type));
    }
    // Must come before the type test, or the integer 2 would sort before the real 1.5 by type
    // number.
    if (IsNumeric(m_type) && IsNumeric(other.m_type))
        return CompareNumbers(*this, other);
    if (m_type != other.m_type)
        return ThreeWay(static_cast<int>(m_type), static_cast<int>(other.m_type));
    switch (m_type) {
    case DT_STRING:
        // The collation plays no part, so two strings that differ only in collation give 0 here
        // although operator== calls them different.
        return CompareCodePoints(m_text, other.m_text);
    case DT_BOOLEAN:
        return ThreeWay(m_bool, other.m_bool);
    case DT_DATETIME:
    case DT_DATE:
        return m_datetime.Compare(other.m_datetime);
    default:
        return 0;
    }
}

bool DataValue::operator==(const DataValue &other) const
{
    if (m_type != other.m_type || m_special != other.m_special)
        return false;
    if (IsSpecial())
        return true;
    switch (m_type) {
    case DT_INTEGER:
        return m_int == other.m_int;
    case DT_REAL:
        if (m_precision != other.m_precision || m_scale != other.m_scale)
            return false;
        if (std::isnan(m_real) || std::isnan(other.m_real))
            return std::isnan(m_real) && std::isnan(other.m_real);
        // Compares the bits, so 0.0 and -0.0 differ here while Compare gives 0 for them. NaN was
        // handled above because its bit patterns can vary.
        return std::memcmp(&m_real, &other.m_real, sizeof m_real) == 0;
    case DT_STRING:
        // Equal pointers mean both strings have the unknown collation or both the shared binary
        // one, which spares the full comparison.
        return m_text == other.m_text && (m_collation == other.m_collation || GetCollation() == other.GetCollation());
    case DT_BOOLEAN:
        return m_bool == other.m_bool;
    case DT_DATETIME:
    case DT_DATE:
        return m_datetime == other.m_datetime;
    default:
        return true;
    }
}
