#include "platform/cordata/HTTPException.h"

#include <gtest/gtest.h>

#include <memory>

TEST(HTTPException, CarriesStatusAndBodyThroughACopyAndAnyCatch)
{
    const HTTPException original(403, u8"{\"error\": \"t\u00e9\"}");
    const std::unique_ptr<CorvaneException> copy(original.Clone());
    try {
        copy->Throw();
    } catch (const HTTPException &caught) {
        EXPECT_EQ(caught.GetStatus(), 403);
        EXPECT_EQ(caught.GetResult(), TString(u"{\"error\": \"t\u00e9\"}"));
        // The body may be long or hold what the server echoed: the message names the status alone.
        EXPECT_EQ(caught.GetConcatenatedMessages(), TString(u"The server refused the request with HTTP status 403"));
        return;
    }
    ADD_FAILURE() << "not caught as HTTPException";
}
