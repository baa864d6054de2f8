#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstddef>
#include <cstdint>

// The few COM definitions the cube connectors speak to their OLE DB for OLAP providers with: result
// codes, interface identifiers, length-counted UTF-16 strings, VARIANTs and SAFEARRAYs of VARIANTs,
// and interfaces that hand each other out through QueryInterface. Our own definitions; the layout
// of a VARIANT is not the Windows one, nothing here is passed to a system library.
namespace Com {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The provider reached the end of a rowset within a GetNextRows batch.
constexpr HRESULT DB_S_ENDOFROWSET = 0x00040EC6;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);

inline bool Succeeded(HRESULT result)
{
    return result >= 0;
}
inline bool Failed(HRESULT result)
{
    return result < 0;
}
// "0x80004005".
TString FormatHResult(HRESULT result);

struct GUID
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool operator==(const GUID &left, const GUID &right);
inline bool operator!=(const GUID &left, const GUID &right)
{
    return !(left == right);
}

// A BSTR: UTF-16 units after a 32-bit byte count, NUL-terminated; null is the empty string.
using BSTR = char16_t *;
BSTR SysAllocStringLen(const char16_t *text, uint32_t length);
BSTR SysAllocString(const TString &text);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
// The text of a BSTR up to its length (a NUL inside is kept).
TString BstrToString(BSTR text);

enum VarType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_ARRAY = 0x2000,
};
constexpr int16_t VARIANT_TRUE = -1;
constexpr int16_t VARIANT_FALSE = 0;

struct SAFEARRAY;

struct VARIANT
{
    uint16_t vt;
    union {
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        int64_t llVal;
        double dblVal;
        int16_t boolVal;
        double date;
        BSTR bstrVal;
        SAFEARRAY *parray;
    };
};

void VariantInit(VARIANT *value);
// Frees what the value owns (its BSTR or array) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT *value);
// A deep copy into a cleared destination.
HRESULT VariantCopy(VARIANT *destination, const VARIANT *source);

// An owning VARIANT for C++ callers.
class Variant
{
public:
    Variant() { VariantInit(&m_value); }
    explicit Variant(const TString &text);
    Variant(const Variant &other);
    Variant &operator=(const Variant &other);
    ~Variant() { VariantClear(&m_value); }
    static Variant Int32(int32_t value);
    static Variant Real(double value);
    static Variant Null();

    VARIANT *get() { return &m_value; }
    const VARIANT &value() const { return m_value; }
    uint16_t vt() const { return m_value.vt; }

private:
    VARIANT m_value;
};

struct SAFEARRAYBOUND
{
    uint32_t cElements;
    int32_t lLbound;
};

// A SAFEARRAY of VARIANTs with up to three dimensions.
struct SAFEARRAY
{
    uint16_t cDims;
    SAFEARRAYBOUND rgsabound[3];
    VARIANT *pvData;
};

// Only VT_VARIANT elements, one to three dimensions; null when the bounds cannot be made.
SAFEARRAY *SafeArrayCreate(uint16_t vt, uint16_t dims, const SAFEARRAYBOUND *bounds);
HRESULT SafeArrayDestroy(SAFEARRAY *array);
// Indices in dimension order; an index outside its bounds is DISP_E_BADINDEX.
HRESULT SafeArrayPutElement(SAFEARRAY *array, const int32_t *indices, const VARIANT *value);
HRESULT SafeArrayGetElement(const SAFEARRAY *array, const int32_t *indices, VARIANT *value);
HRESULT SafeArrayGetLBound(const SAFEARRAY *array, uint16_t dim, int32_t *bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY *array, uint16_t dim, int32_t *bound);

// The root of every interface. Interfaces derive from it virtually, so that one object can offer
// several; QueryInterface answers with a counted reference or E_NOINTERFACE.
class IUnknown : public RefCntObject
{
public:
    virtual HRESULT QueryInterface(const GUID &iid, RefCntPtr<IUnknown> &result) = 0;
};

// The interface the object offers, or null. The interface type names its own identifier (IID).
template<typename Interface>
RefCntPtr<Interface> QueryInterfaceAs(IUnknown *object)
{
    if (!object)
        return nullptr;
    RefCntPtr<IUnknown> result;
    if (Failed(object->QueryInterface(Interface::IID, result)))
        return nullptr;
    return result.template DynamicCast<Interface>();
}

} // namespace Com
