#include "dataserver/layered/LayeredProtocol.h"

#include "platform/corcore/DateTime.h"
#include "platform/corcore/InitOnce.h"

#include <boost/any.hpp>

#include <memory>

namespace {

void *g_dateTimeFormat = nullptr;

boost::any *CreateDateTimeFormat(void *)
{
    return new boost::any(std::make_shared<TString>(LookupDateTimeParsingFormatString(DTPF_DATETIME_FRACTION)));
}

void *ExtractDateTimeFormat(boost::any *holder)
{
    return boost::any_cast<std::shared_ptr<TString>>(*holder).get();
}

} // namespace

namespace LayeredProtocol {

TString DateTimeSerializationFormat()
{
    if (void *format = InitOnceLoad(&g_dateTimeFormat))
        return *static_cast<const TString *>(format);
    InitOnce(&g_dateTimeFormat, &CreateDateTimeFormat, nullptr, &ExtractDateTimeFormat);
    return *static_cast<const TString *>(InitOnceLoad(&g_dateTimeFormat));
}

} // namespace LayeredProtocol
