/*
 * Builds a new namespace named "geocoding" on each call, once the call log has been entered.
 */
#include "platform/cororblang/GeocodingUtils.h"

#include "platform/corcore/StandInCallLog.h"

RefCntPtr<LocalDataNamespace> GeocodingUtils::GetGeocodingNamespace()
{
    StandInCallLog::Enter("GeocodingUtils::GetGeocodingNamespace");
    return RefCntPtr<LocalDataNamespace>(new LocalDataNamespace(TString(u"geocoding")));
}
