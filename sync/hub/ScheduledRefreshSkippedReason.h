#pragma once

#include <QMetaType>

namespace VizoRuze {

// Why the refresh scheduler skipped a data source's scheduled refresh.
enum class ScheduledRefreshSkippedReason : int {
    // A file the data source needs is missing or has no path.
    FileMissing = 1,
    // A connection needs credentials that are not in secure storage.
    CredentialsNotStored = 2,
};

// Lets the reason cross queued signals under its full name; returns the meta type id.
int RegisterScheduledRefreshSkippedReasonMetaType();

} // namespace VizoRuze

Q_DECLARE_METATYPE(VizoRuze::ScheduledRefreshSkippedReason)
