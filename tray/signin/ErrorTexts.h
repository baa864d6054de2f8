#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>

namespace VizoRuze {
class DataSyncWebResponseException;
} // namespace VizoRuze

// The texts the windows show for the engine's error categories and the service's error codes,
// from the string table. The application object hands them out as its own.
namespace ErrorTexts {

// The text of an engine error category; a category without its own text gets the general one.
TString GetErrorTypeText(int32_t category);
// The service's message for the exception's error code (exact match; an unknown code gets the
// general server text), a blank line, and the text of the exception's category. Logs the error
// with its code and request and response ids.
TString GetServerErrorText(const VizoRuze::DataSyncWebResponseException &exception);
// The text of a refresh error code; an unlisted code gets the failed refresh's general text.
TString GetRefreshErrorText(uint32_t code);

} // namespace ErrorTexts
