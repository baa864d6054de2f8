#pragma once

#include "platform/corsys/TString.h"

// The attribute keys of a live-query request that the client reads or sets; the data server and
// the service rely on these texts.
namespace VizoRuze::LiveQueryAttributes {

inline const TString kDispatchAction(u"dispatch-action");
inline const TString kDataSourceId(u":id");
inline const TString kDatabaseName(u"dbname");
inline const TString kSessionId(u"session-id");
inline const TString kDataSource(u"datasource");

} // namespace VizoRuze::LiveQueryAttributes
