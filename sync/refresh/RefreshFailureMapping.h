#pragma once

#include "platform/corsys/TString.h"
#include "sync/records/RefreshErrorBuilders.h"

#include <cstdint>
#include <memory>

namespace VizoRuze {

class DataSourceRefreshError;

// How a failed extract refresh becomes the refresh exception the service and the windows see.
namespace RefreshFailureMapping {

// What one refresh knows when it fails.
struct RefreshContext
{
    TString uri;
    TString dataSourceName;
    uint32_t refreshType = 0;
    TString refreshKind; // "Scheduled" or "Forced"
    RefreshErrorBuilders::InvalidFilePathPredicate isInvalidFilePath;
};

// The error type of a refresh that could not reach the hosted service: its own, not the platform's
// 0, which reads as a database login to mend.
constexpr uint32_t kServiceUnreachableType = 58;
// The category of a sync failure to connect to the hosted service.
constexpr uint32_t kCannotConnectCategory = 11;

// The error type of a platform failure by its text: 20 for a permission failure, else 47 for a
// missing path (letter case ignored), else 4.
uint32_t ErrorTypeFromText(const TString &text);

// Maps the exception in flight (call it inside a catch block) to (15, 110) with its refresh error,
// logs the failed line, and throws it. A connection failure without a platform data source failure
// inside leaves as a copy of its inner platform exception.
[[noreturn]] void ThrowMappedFailure(const RefreshContext &context,
    const std::function<void(const std::shared_ptr<DataSourceRefreshError> &)> &keepRefreshError);

} // namespace RefreshFailureMapping

} // namespace VizoRuze
