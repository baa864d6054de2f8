#pragma once

#include <cstdint>

// The platform's local value types, as column definitions and value formatters number them.
enum DataType : uint8_t {
    DT_INTEGER = 0,
    DT_REAL = 1,
    DT_STRING = 2,
    DT_DATETIME = 3,
    DT_BOOLEAN = 4,
    DT_DATE = 5,
    DT_UNKNOWN = 8,
};
