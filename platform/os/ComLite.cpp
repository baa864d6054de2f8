/*
 * Provides the string, VARIANT and array primitives that pass values between COM-style interfaces.
 * A VARIANT owns its string or array, and arrays hold VARIANTs in turn, so copying and freeing
 * recurse between the variant and array functions. A VARIANT must be initialised before it is
 * cleared or used as a copy's destination, because both free whatever its old contents name.
 * Strings come from malloc with a hidden length in front, arrays from new, so each must be
 * released by its matching function here.
 */
#include "platform/os/ComLite.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Com {

TString FormatHResult(HRESULT result)
{
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    // Unsigned, so that the shifts bring in zeros for failure codes, which are negative. Eight
    // digits always come out: S_OK is "0x00000000".
    const uint32_t bits = static_cast<uint32_t>(result);
    TString text(u"0x");
    for (int shift = 28; shift >= 0; shift -= 4)
        text += kDigits[(bits >> shift) & 0xF];
    return text;
}

bool operator==(const GUID &left, const GUID &right)
{
    return left.data1 == right.data1 && left.data2 == right.data2 && left.data3 == right.data3 &&
        std::memcmp(left.data4, right.data4, sizeof(left.data4)) == 0;
}

BSTR SysAllocStringLen(const char16_t *text, uint32_t length)
{
    // Keeps the byte count and the allocation within 32 bits: the largest length, 2147483643,
    // needs 4294967292 bytes with its count and terminator.
    if (length > (std::numeric_limits<uint32_t>::max() - 8) / 2)
        return nullptr;
    auto *block = static_cast<uint8_t *>(std::malloc(sizeof(uint32_t) + (length + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    // The stored count leaves out the terminator: "abc" stores 6 in a block of 12 bytes.
    const uint32_t bytes = length * sizeof(char16_t);
    std::memcpy(block, &bytes, sizeof(bytes));
    // Callers get a pointer 4 bytes into the block, so only SysFreeString can release it.
    auto *units = reinterpret_cast<char16_t *>(block + sizeof(uint32_t));
    if (text)
        std::memcpy(units, text, bytes);
    else
        std::memset(units, 0, bytes);
    units[length] = u'\0';
    return units;
}

BSTR SysAllocString(const TString &text)
{
    return SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<uint8_t *>(text) - sizeof(uint32_t));
}

uint32_t SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t bytes = 0;
    // The length is read from the count and not by searching for a NUL, so units after an inner
    // NUL are included.
    std::memcpy(&bytes, reinterpret_cast<const uint8_t *>(text) - sizeof(uint32_t), sizeof(bytes));
    return bytes / sizeof(char16_t);
}

TString BstrToString(BSTR text)
{
    return text ? TString(std::u16string(text, SysStringLen(text))) : TString();
}

void VariantInit(VARIANT *value)
{
    // Overwrites without freeing; for a VARIANT that already owns something, VariantClear is the
    // call to use.
    std::memset(value, 0, sizeof(*value));
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT *value)
{
    if (!value)
        return E_POINTER;
    // Only these two types own memory. Their pointer may be null, which both release functions
    // accept.
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    else if (value->vt == (VT_ARRAY | VT_VARIANT))
        SafeArrayDestroy(value->parray);
    VariantInit(value);
    return S_OK;
}

namespace {

size_t ElementCount(const SAFEARRAY &array)
{
    // The product of all dimensions: 2 by 3 gives 6, and one empty dimension gives 0.
    size_t count = 1;
    for (uint16_t dim = 0; dim < array.cDims; ++dim)
        count *= array.rgsabound[dim].cElements;
    return count;
}

SAFEARRAY *CopyArray(const SAFEARRAY *source)
{
    // The same bounds give the same element order, so the elements can be copied by position. They
    // start as VT_EMPTY, which lets a half-filled copy be destroyed when an element fails.
    SAFEARRAY *copy = SafeArrayCreate(VT_VARIANT, source->cDims, source->rgsabound);
    if (!copy)
        return nullptr;
    const size_t count = ElementCount(*source);
    for (size_t index = 0; index < count; ++index) {
        if (Failed(VariantCopy(&copy->pvData[index], &source->pvData[index]))) {
            SafeArrayDestroy(copy);
            return nullptr;
        }
    }
    return copy;
}

// The element's position in the data, or -1 when an index is outside its bounds.
long long ElementOffset(const SAFEARRAY &array, const int32_t *indices)
{
    // The first index varies fastest. With bounds of 2 and 3 elements starting at 0, indices {1,
    // 2} give 1 + 2 * 2 = 5, the last of 6.
    long long offset = 0;
    long long stride = 1;
    for (uint16_t dim = 0; dim < array.cDims; ++dim) {
        // Widened first, because subtracting a negative lower bound could overflow 32 bits.
        const long long relative = static_cast<long long>(indices[dim]) - array.rgsabound[dim].lLbound;
        if (relative < 0 || relative >= array.rgsabound[dim].cElements)
            return -1;
        offset += relative * stride;
        stride *= array.rgsabound[dim].cElements;
    }
    return offset;
}

} // namespace

HRESULT VariantCopy(VARIANT *destination, const VARIANT *source)
{
    if (!destination || !source)
        return E_POINTER;
    // The new value is complete before the destination is cleared. Running out of memory thus
    // leaves the destination unchanged, and source and destination may be the same object.
    VARIANT copy = *source;
    if (source->vt == VT_BSTR) {
        copy.bstrVal = source->bstrVal ? SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal)) : nullptr;
        if (source->bstrVal && !copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if (source->vt == (VT_ARRAY | VT_VARIANT)) {
        copy.parray = source->parray ? CopyArray(source->parray) : nullptr;
        if (source->parray && !copy.parray)
            return E_OUTOFMEMORY;
    }
    VariantClear(destination);
    *destination = copy;
    return S_OK;
}

Variant::Variant(const TString &text)
{
    VariantInit(&m_value);
    m_value.vt = VT_BSTR;
    m_value.bstrVal = SysAllocString(text);
}

Variant::Variant(const Variant &other)
{
    // VariantCopy clears its destination, so the raw member has to be VT_EMPTY first; it stays so
    // if the copy fails.
    VariantInit(&m_value);
    VariantCopy(&m_value, &other.m_value);
}

Variant &Variant::operator=(const Variant &other)
{
    if (this != &other)
        VariantCopy(&m_value, &other.m_value);
    return *this;
}

Variant Variant::Int32(int32_t value)
{
    Variant result;
    result.m_value.vt = VT_I4;
    result.m_value.lVal = value;
    return result;
}

Variant Variant::Real(double value)
{
    Variant result;
    result.m_value.vt = VT_R8;
    result.m_value.dblVal = value;
    return result;
}

Variant Variant::Null()
{
    Variant result;
    result.m_value.vt = VT_NULL;
    return result;
}

SAFEARRAY *SafeArrayCreate(uint16_t vt, uint16_t dims, const SAFEARRAYBOUND *bounds)
{
    if (vt != VT_VARIANT || dims < 1 || dims > 3 || !bounds)
        return nullptr;
    size_t count = 1;
    for (uint16_t dim = 0; dim < dims; ++dim) {
        // Tests by division before multiplying: 65536 by 65536 is refused, since 65536 exceeds
        // 4294967295 / 65536 = 65535. An empty dimension skips the division by zero.
        if (bounds[dim].cElements != 0 && count > (std::numeric_limits<uint32_t>::max() / bounds[dim].cElements))
            return nullptr;
        count *= bounds[dim].cElements;
    }
    auto *array = new SAFEARRAY{};
    array->cDims = dims;
    for (uint16_t dim = 0; dim < dims; ++dim)
        array->rgsabound[dim] = bounds[dim];
    array->pvData = new VARIANT[count == 0 ? 1 : count];
    // new leaves the elements uninitialised, and storing into one clears its old value first.
    for (size_t index = 0; index < count; ++index)
        VariantInit(&array->pvData[index]);
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY *array)
{
    if (!array)
        return S_OK;
    const size_t count = ElementCount(*array);
    // The elements go first, as each may own a string or a nested array.
    for (size_t index = 0; index < count; ++index)
        VariantClear(&array->pvData[index]);
    delete[] array->pvData;
    delete array;
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY *array, const int32_t *indices, const VARIANT *value)
{
    if (!array || !indices || !value)
        return E_INVALIDARG;
    const long long offset = ElementOffset(*array, indices);
    if (offset < 0)
        return DISP_E_BADINDEX;
    // Stores a deep copy and frees the element's old value; the caller keeps its own.
    return VariantCopy(&array->pvData[offset], value);
}

HRESULT SafeArrayGetElement(const SAFEARRAY *array, const int32_t *indices, VARIANT *value)
{
    if (!array || !indices || !value)
        return E_INVALIDARG;
    const long long offset = ElementOffset(*array, indices);
    if (offset < 0)
        return DISP_E_BADINDEX;
    // The output may be uninitialised storage. A caller that reuses a VARIANT must clear it first,
    // as its old contents are not freed here.
    VariantInit(value);
    return VariantCopy(value, &array->pvData[offset]);
}

HRESULT SafeArrayGetLBound(const SAFEARRAY *array, uint16_t dim, int32_t *bound)
{
    // Dimensions count from 1 here, while rgsabound counts from 0.
    if (!array || !bound || dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY *array, uint16_t dim, int32_t *bound)
{
    if (!array || !bound || dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    // The upper bound is inclusive: 3 elements from 1 end at 3, and an empty dimension ends one
    // below its lower bound.
    const SAFEARRAYBOUND &range = array->rgsabound[dim - 1];
    *bound = static_cast<int32_t>(range.lLbound + static_cast<int64_t>(range.cElements) - 1);
    return S_OK;
}

} // namespace Com
