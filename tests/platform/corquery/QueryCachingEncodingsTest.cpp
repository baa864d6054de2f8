/*
 * Checks the text form of the query caching mode. Each number from 0 to kMaxMode must survive
 * formatting and parsing, and the listed near misses must throw a query-compile
 * DataSourceException whose message mentions caching.
 */
#include "platform/corquery/QueryCachingEncodings.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(FileChannelQueryCaching, EveryModeRoundTripsThroughItsAttribute)
{
    for (uint32_t mode = 0; mode <= QueryCachingEncodings::kMaxMode; ++mode)
        EXPECT_EQ(QueryCachingEncodings::ParseAttribute(QueryCachingEncodings::FormatAttribute(mode)), mode);
    EXPECT_EQ(QueryCachingEncodings::FormatAttribute(3), TString(u"3"));
}

TEST(FileChannelQueryCaching, TextThatIsNoModeIsAQueryThatCannotRun)
{
    const char16_t *refused[] = {u"", u"4", u"-1", u"+3", u" 3", u"3 ", u"3;", u"0x3", u"three", u"4294967299",
        u"99999999999999999999", u"\u0663"};
    for (const char16_t *text : refused) {
        SCOPED_TRACE(TString(text).toUtf8());
        try {
            QueryCachingEncodings::ParseAttribute(TString(text));
            ADD_FAILURE() << "read as a mode";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kQueryCompile);
            EXPECT_NE(failure.GetMessage().toUtf8().find("caching"), std::string::npos);
        }
    }
}

} // namespace
