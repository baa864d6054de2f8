#pragma once

#include "platform/corquery/MetadataRecord.h"

#include <list>
#include <memory>
#include <vector>

class DateTime;
class DOMElement;

namespace MetadataUtils {

// Gives the field records what the published data source says of its fields: each column element
// of the data source element that names a field record (class 0 to 2) lends it its caption (as the
// server caption) and its hidden flag. Records of other classes, and columns without a record,
// are left as they are.
void GenerateEnhancedMetadata(std::list<MetadataRecord> &records, const DOMElement &dataSource);

} // namespace MetadataUtils

// A data update time as data-source records carry it (any of the platform's date-time formats);
// false, and time unchanged, for text that is none of them.
bool ParseDUT(const TString &text, DateTime &time);

// The records, in order, as the shared read-only list a connection keeps.
std::shared_ptr<const std::vector<MetadataRecord>> MakeMetadataConst(const std::list<MetadataRecord> &records);
