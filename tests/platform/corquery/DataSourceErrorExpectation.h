#pragma once

// Shared by the query-layer tests: the call must fail with a DataSourceException of the type
// whose text holds the part given.
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <functional>

inline void ExpectDataSourceError(const std::function<void()> &run, int type, const char16_t *textPart)
{
    try {
        run();
        ADD_FAILURE() << "no exception";
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), type);
        EXPECT_TRUE(error.GetConcatenatedMessages().contains(textPart)) << error.GetConcatenatedMessages().toUtf8();
    }
}
