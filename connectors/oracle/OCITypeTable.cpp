/*
 * Turns Oracle data type codes into the facts needed to move values in arrays: the external type,
 * the bytes of one array element, the descriptor type behind it and a printable name.
 * ChooseBindType comes first, from the described raw type; its result, kept as the column's
 * bindType, is what ElementSize and DescriptorTypeOf switch on. The tables are constant and
 * searched from the top, so the functions share no changing state. A code that a lookup does not
 * know raises the logic exception, except in DescriptorTypeOf, where 0 is a regular answer.
 */
#include "connectors/oracle/ORAColumnInfo.h"

#include "platform/corcore/DBNumeric.h"
#include "platform/corsys/CorvaneException.h"

#include <cstdlib>

namespace {

// Marks the raw types whose external type depends on the number rule.
constexpr ub2 kNumberRule = 0;

// The first row that matches wins, so a second row for the same raw type would have no effect.
struct BindTypeRow
{
    ub2 rawType;
    // May also be kNumberRule or kUnsupportedBindType, and neither of them is a type to hand to
    // the client library.
    ub2 bindType;
};

// Described raw type to external type.
constexpr BindTypeRow kBindTypes[] = {
    {SQLT_CHR, SQLT_STR},
    {SQLT_STR, SQLT_STR},
    {SQLT_VCS, SQLT_STR},
    {SQLT_AFC, SQLT_STR},
    {SQLT_AVC, SQLT_STR},
    {SQLT_VST, SQLT_STR},
    {SQLT_NUM, kNumberRule},
    {SQLT_FLT, kNumberRule},
    {SQLT_VNU, kNumberRule},
    {SQLT_PDN, kNumberRule},
    {SQLT_INT, SQLT_INT},
    {SQLT_UIN, SQLT_UIN},
    {SQLT_BFLOAT, SQLT_BDOUBLE},
    {SQLT_BDOUBLE, SQLT_BDOUBLE},
    {SQLT_IBFLOAT, SQLT_BDOUBLE},
    {SQLT_IBDOUBLE, SQLT_BDOUBLE},
    {SQLT_DAT, SQLT_ODT},
    {SQLT_DATE, SQLT_ODT},
    {SQLT_ODT, SQLT_TIMESTAMP},
    {SQLT_TIME, SQLT_TIMESTAMP},
    {SQLT_TIMESTAMP, SQLT_TIMESTAMP},
    {SQLT_TIME_TZ, SQLT_TIMESTAMP_LTZ},
    {SQLT_TIMESTAMP_TZ, SQLT_TIMESTAMP_LTZ},
    {SQLT_TIMESTAMP_LTZ, SQLT_TIMESTAMP_LTZ},
    {SQLT_INTERVAL_YM, SQLT_INTERVAL_YM},
    {SQLT_INTERVAL_DS, SQLT_INTERVAL_DS},
    {SQLT_LNG, OCIWrapper::kUnsupportedBindType},
    {SQLT_NON, OCIWrapper::kUnsupportedBindType},
    {SQLT_RID, OCIWrapper::kUnsupportedBindType},
    {SQLT_VBI, OCIWrapper::kUnsupportedBindType},
    {SQLT_BIN, OCIWrapper::kUnsupportedBindType},
    {SQLT_LBI, OCIWrapper::kUnsupportedBindType},
    {SQLT_SLS, OCIWrapper::kUnsupportedBindType},
    {SQLT_LVC, OCIWrapper::kUnsupportedBindType},
    {SQLT_LVB, OCIWrapper::kUnsupportedBindType},
    {SQLT_CUR, OCIWrapper::kUnsupportedBindType},
    {SQLT_RDD, OCIWrapper::kUnsupportedBindType},
    {SQLT_LAB, OCIWrapper::kUnsupportedBindType},
    {SQLT_OSL, OCIWrapper::kUnsupportedBindType},
    {SQLT_NTY, OCIWrapper::kUnsupportedBindType},
    {SQLT_REF, OCIWrapper::kUnsupportedBindType},
    {SQLT_CLOB, OCIWrapper::kUnsupportedBindType},
    {SQLT_BLOB, OCIWrapper::kUnsupportedBindType},
    {SQLT_BFILEE, OCIWrapper::kUnsupportedBindType},
    {SQLT_CFILEE, OCIWrapper::kUnsupportedBindType},
    {SQLT_RSET, OCIWrapper::kUnsupportedBindType},
    {SQLT_NCO, OCIWrapper::kUnsupportedBindType},
    {SQLT_PNTY, OCIWrapper::kUnsupportedBindType},
};

struct TypeNameRow
{
    ub2 code;
    const char16_t *name;
};

constexpr TypeNameRow kTypeNames[] = {
    {SQLT_CHR, u"SQLT_CHR"},
    {SQLT_NUM, u"SQLT_NUM"},
    {SQLT_INT, u"SQLT_INT"},
    {SQLT_FLT, u"SQLT_FLT"},
    {SQLT_STR, u"SQLT_STR"},
    {SQLT_VNU, u"SQLT_VNU"},
    {SQLT_PDN, u"SQLT_PDN"},
    {SQLT_LNG, u"SQLT_LNG"},
    {SQLT_VCS, u"SQLT_VCS"},
    {SQLT_NON, u"SQLT_NON"},
    {SQLT_RID, u"SQLT_RID"},
    {SQLT_DAT, u"SQLT_DAT"},
    {SQLT_VBI, u"SQLT_VBI"},
    {SQLT_BFLOAT, u"SQLT_BFLOAT"},
    {SQLT_BDOUBLE, u"SQLT_BDOUBLE"},
    {SQLT_BIN, u"SQLT_BIN"},
    {SQLT_LBI, u"SQLT_LBI"},
    {SQLT_UIN, u"SQLT_UIN"},
    {SQLT_SLS, u"SQLT_SLS"},
    {SQLT_LVC, u"SQLT_LVC"},
    {SQLT_LVB, u"SQLT_LVB"},
    {SQLT_AFC, u"SQLT_AFC"},
    {SQLT_AVC, u"SQLT_AVC"},
    {SQLT_IBFLOAT, u"SQLT_IBFLOAT"},
    {SQLT_IBDOUBLE, u"SQLT_IBDOUBLE"},
    {SQLT_CUR, u"SQLT_CUR"},
    {SQLT_RDD, u"SQLT_RDD"},
    {SQLT_LAB, u"SQLT_LAB"},
    {SQLT_OSL, u"SQLT_OSL"},
    {SQLT_NTY, u"SQLT_NTY"},
    {SQLT_REF, u"SQLT_REF"},
    {SQLT_CLOB, u"SQLT_CLOB"},
    {SQLT_BLOB, u"SQLT_BLOB"},
    {SQLT_BFILEE, u"SQLT_BFILEE"},
    {SQLT_CFILEE, u"SQLT_CFILEE"},
    {SQLT_RSET, u"SQLT_RSET"},
    {SQLT_NCO, u"SQLT_NCO"},
    {SQLT_VST, u"SQLT_VST"},
    {SQLT_ODT, u"SQLT_ODT"},
    {SQLT_DATE, u"SQLT_DATE"},
    {SQLT_TIME, u"SQLT_TIME"},
    {SQLT_TIME_TZ, u"SQLT_TIME_TZ"},
    {SQLT_TIMESTAMP, u"SQLT_TIMESTAMP"},
    {SQLT_TIMESTAMP_TZ, u"SQLT_TIMESTAMP_TZ"},
    {SQLT_INTERVAL_YM, u"SQLT_INTERVAL_YM"},
    {SQLT_INTERVAL_DS, u"SQLT_INTERVAL_DS"},
    {SQLT_TIMESTAMP_LTZ, u"SQLT_TIMESTAMP_LTZ"},
    {SQLT_PNTY, u"SQLT_PNTY"},
};

// Numbers fetched as text: the longest NUMBER text is 40 digits with sign, point and exponent; a
// negative scale adds its zeros.
constexpr ub4 kNumberTextBytes = 94;
constexpr ub4 kFloatTextBytes = 144;

} // namespace

namespace OCIWrapper {

// ElementSize uses this to tell numbers sent as text from real texts, and ORAColumnBuffer::Define
// to leave the character set of number texts alone.
bool IsNumberRawType(ub2 rawType)
{
    return rawType == SQLT_NUM || rawType == SQLT_FLT || rawType == SQLT_VNU || rawType == SQLT_PDN;
}

bool IsTextRawType(ub2 rawType)
{
    return rawType == SQLT_CHR || rawType == SQLT_STR || rawType == SQLT_VCS || rawType == SQLT_AFC ||
        rawType == SQLT_AVC || rawType == SQLT_VST;
}

// For numbers the precision decides: the scale is ignored and MayTruncateDouble gets 0 in its
// place. SQLT_INT gives SQLT_INT with either flag, while SQLT_NUM gives SQLT_STR as soon as
// numbersAsDouble is off.
ub2 ChooseBindType(ub2 rawType, sb2 precision, sb1, bool numbersAsDouble)
{
    for (const BindTypeRow &row : kBindTypes) {
        if (row.rawType != rawType)
            continue;
        // Fixed rows return here, kUnsupportedBindType included: a type that cannot be fetched is
        // an answer for the caller to test, not an exception.
        if (row.bindType != kNumberRule)
            return row.bindType;
        return numbersAsDouble && !DBNumeric::MayTruncateDouble(precision, 0) ? SQLT_BDOUBLE : SQLT_STR;
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"false"));
}

ub4 ElementSize(const ORAColumnInfo &column)
{
    switch (column.bindType) {
    case SQLT_INT:
    case SQLT_UIN:
        return 4;
    // An OCIDate takes 8 bytes with its padding. Timestamp and interval elements hold a descriptor
    // pointer, so the 8 is also the pointer size of a 64-bit build.
    case SQLT_BDOUBLE:
    case SQLT_ODT:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_LTZ:
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
        return 8;
    case SQLT_STR:
        // Scale 2 gives 2 * 2 + 94 = 98 bytes, and scale -84 gives 2 * 84 + 94 = 262.
        if (column.rawType == SQLT_NUM)
            return 2 * static_cast<ub4>(std::abs(static_cast<int>(column.scale))) + kNumberTextBytes;
        if (IsNumberRawType(column.rawType))
            return kFloatTextBytes;
        // UTF-16 takes two bytes per unit and two more hold the terminator: length 10 gives 22
        // bytes. ORABindColumn::StoreText reverses this sum to find its capacity.
        return 2 * static_cast<ub4>(column.length) + 2;
    // kUnsupportedBindType ends here, so such columns have to be filtered out before their size is
    // asked for, as the ORAResults constructor does.
    default:
        break;
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"false"));
}

// Callers test the result against 0 to learn whether the array elements are pointers whose
// descriptors must be allocated before use and freed afterwards. A further descriptor type needs a
// case here and its pointer size in ElementSize.
ub4 DescriptorTypeOf(ub2 bindType)
{
    switch (bindType) {
    case SQLT_TIMESTAMP:
        return OCI_DTYPE_TIMESTAMP;
    case SQLT_TIMESTAMP_LTZ:
        return OCI_DTYPE_TIMESTAMP_LTZ;
    case SQLT_INTERVAL_YM:
        return OCI_DTYPE_INTERVAL_YM;
    case SQLT_INTERVAL_DS:
        return OCI_DTYPE_INTERVAL_DS;
    default:
        return 0;
    }
}

TString GetSQLTypeName(ub2 typeCode)
{
    for (const TypeNameRow &row : kTypeNames) {
        if (row.code == typeCode)
            return TString(row.name);
    }
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"false"));
}

} // namespace OCIWrapper
