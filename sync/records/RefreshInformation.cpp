/*
 * Turns one refresh report into JSON, with both times as text and the error as a nested object
 * when one is set.
 */
#include "sync/records/RefreshInformation.h"

#include "sync/records/ErrorInformation.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kStartTimeKey(u"startTime");
const TString kEndTimeKey(u"endTime");
const TString kErrorKey(u"error");

} // namespace

// Until the setters run, both times hold not_a_date_time, and ToJson still writes both keys from
// that special value.
RefreshInformation::RefreshInformation()
    : m_startTime(boost::date_time::not_a_date_time), m_endTime(boost::date_time::not_a_date_time)
{ }

RefreshInformation::~RefreshInformation() = default;

JsonHelper::Object RefreshInformation::ToJson() const
{
    JsonHelper::Object object;
    JsonHelper::AddString(object, kStartTimeKey, TimeToString(m_startTime));
    JsonHelper::AddString(object, kEndTimeKey, TimeToString(m_endTime));
    if (m_error) {
        JsonHelper::Object error;
        m_error->ToJson(error);
        JsonHelper::AddObject(object, kErrorKey, error);
    }
    return object;
}

TString RefreshInformation::ToJsonString() const
{
    return JsonHelper::ToString(ToJson());
}

} // namespace VizoRuze
