/*
 * Turns error codes into display text in two steps: a linear scan of a table for the string id,
 * then LookupTStr for the text. Each scan has a fallback id, so an unknown code still gets a
 * general text. The server error text joins two such results, one for the error id and one for the
 * category.
 */
#include "tray/signin/ErrorTexts.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/core/TextHelpers.h"
#include "tray/signin/ErrorTextTable.h"

namespace ErrorTexts {

TString GetErrorTypeText(int32_t category)
{
    for (std::size_t index = 0; index < ErrorTextTable::kCategoryCount; ++index) {
        if (ErrorTextTable::kCategories[index].category == category)
            return LookupTStr(ErrorTextTable::kCategories[index].stringId);
    }
    return LookupTStr(ErrorTextTable::kUnknownCategoryText);
}

// Code 5023 finds the same string id as 5, 862601061.
TString GetRefreshErrorText(uint32_t code)
{
    for (std::size_t index = 0; index < ErrorTextTable::kRefreshErrorCount; ++index) {
        if (ErrorTextTable::kRefreshErrors[index].code == code)
            return LookupTStr(ErrorTextTable::kRefreshErrors[index].stringId);
    }
    return LookupTStr(ErrorTextTable::kUnknownRefreshErrorText);
}

TString GetServerErrorText(const VizoRuze::DataSyncWebResponseException &exception)
{
    const TString &errorId = exception.GetErrorId();
    // Preset to the fallback, so an unmatched error id needs no branch after the loop.
    uint32_t stringId = ErrorTextTable::kUnknownServerErrorText;
    for (std::size_t index = 0; index < ErrorTextTable::kServerErrorCount; ++index) {
        if (errorId == ErrorTextTable::kServerErrors[index].errorId) {
            stringId = ErrorTextTable::kServerErrors[index].stringId;
            break;
        }
    }
    const TString serverMessage = LookupTStr(stringId);
    // Logs the raw error id too, since an unlisted code shows only the general text.
    VizoRuze::Logger::LogInfo(TFormatString(u"WebResponseError: %1, errorID=%2, reqID=%3, respID=%4")
                                  .arg(serverMessage)
                                  .arg(errorId)
                                  .arg(VizoRuze::UuidBytesToTString(exception.GetRequestId()))
                                  .arg(exception.GetResponseId()));
    // The two parts fall back independently: a known error id with category 18 keeps its own
    // message above the general category text.
    return TFormatString(u"%1\n\n%2")
        .arg(serverMessage)
        .arg(GetErrorTypeText(static_cast<int32_t>(exception.GetCategory())));
}

} // namespace ErrorTexts
