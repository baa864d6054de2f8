#pragma once

// The call the cube dialects' tests make of an instance: the first use of a Singleton whose
// construction fails.
#include "connectors/dialects/CubeDialectInstance.h"
#include "platform/cordata/BaseDialect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <typeinfo>

namespace CubeDialectCalls {

// The construction fails once (the test seam): the exception reaches the caller, the mutex is free
// again (another thread gets through to a second construction) and that second one is the
// instance from then on.
template<typename Dialect>
void ExpectFailingConstructionLeavesNoInstance(const Dialect *(*singleton)())
{
    struct Refused
    { };
    int constructions = 0;
    CubeDialectInstance::SetConstructionProbe([&constructions](const std::type_info &type) {
        if (type == typeid(Dialect) && constructions++ == 0)
            throw Refused();
    });
    EXPECT_THROW(singleton(), Refused);
    auto fromAnotherThread = std::async(std::launch::async, singleton);
    if (fromAnotherThread.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the mutex stayed locked after the failed construction";
        std::_Exit(1);
    }
    const Dialect *built = fromAnotherThread.get();
    CubeDialectInstance::SetConstructionProbe({});
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(singleton(), built);
    EXPECT_EQ(constructions, 2);
}

} // namespace CubeDialectCalls
