#include "platform/corcore/DBNumeric.h"

namespace {

constexpr int kDoubleDecimalDigits = 15;

} // namespace

bool DBNumeric::MayTruncateDouble(int precision, int)
{
    return precision == 0 || precision > kDoubleDecimalDigits;
}
