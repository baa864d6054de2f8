/*
 * Declares the code and text pairs from which the message catalogue is filled.
 */
#pragma once

#include <cstddef>

namespace VizoRuze {

struct DataSyncMessageEntry
{
    int code;
    const char16_t *text;
};

extern const DataSyncMessageEntry kDataSyncMessageTable[];
extern const size_t kDataSyncMessageTableSize;

} // namespace VizoRuze
