// The switches under concurrent set and get: built only with the thread sanitizer, which reports
// the race of a switch read and written without synchronisation.
#include "connectors/infrastructure/DriverOptionSwitches.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/oracle/OCIProxy.h"
#include "platform/cordatamodel/ConnectorConstants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace driver_option_race_test {

struct RacedSwitch
{
    const char16_t *name;
    bool (*get)();
    void (*set)(bool);
};

TEST(DriverOptionsUnderThreads, SettersAndConnectorThreadsMeetWithoutARace)
{
    RegisterProDataServer::RegisterDriverOptions();
    const RacedSwitch switches[] = {
        {OracleConstants::optionBoolAllowPathLoad, &GetOracleAllowPathLoadOption, &SetOracleAllowPathLoadOption},
        {PostgreSQLConstants::optionBoolAnsi, &GetPostgreSQLAnsiOption, &SetPostgreSQLAnsiOption},
        {VerticaConstants::optionBoolLogProjectionQueries, &GetVerticaLogProjectionQueriesOption,
            &SetVerticaLogProjectionQueriesOption},
    };
    constexpr int kRounds = 20000;
    for (const RacedSwitch &raced : switches) {
        const TString name(raced.name);
        SCOPED_TRACE(name.toUtf8());
        // Summed so that the reads are used.
        std::atomic<int> readsSeenTrue{0};
        std::vector<std::thread> threads;
        // Two setters: one by name, as the platform sets options, one directly.
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
                DataConnectionOption::Set(name, round % 2 == 0);
        });
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
                raced.set(round % 3 == 0);
        });
        // Two readers: a connector thread and the platform by name.
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
                readsSeenTrue += raced.get() ? 1 : 0;
        });
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
                readsSeenTrue += DataConnectionOption::Get(name).value_or(false) ? 1 : 0;
        });
        for (std::thread &thread : threads)
            thread.join();

        raced.set(true);
        EXPECT_TRUE(raced.get());
        raced.set(false);
        EXPECT_EQ(DataConnectionOption::Get(name), false);
    }
    SetOracleAllowPathLoadOption(true);
}

} // namespace driver_option_race_test
