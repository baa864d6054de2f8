// The Oracle type-name table: every entry by its whole name in any case, misses by the protocol's
// capability, and one process-wide instance.
#include "connectors/oracle/OracleIdentifier.h"
#include "platform/cordata/ProtocolBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace oracle_identifier_test {

// The capability that decides what a miss gives: 130 with DT_STRING when it is on, 1 with
// DT_UNKNOWN when it is not.
constexpr int kUnknownTypesAsText = 254;

TEST(OracleTypeNames, EveryEntryIsFoundByItsWholeNameInAnyCase)
{
    struct Case
    {
        const char16_t *name;
        std::int32_t remoteType;
        int localType;
    };
    // Several names share one remote type: CHAR, VARCHAR2 and VARCHAR all give 129, and their
    // national forms 130. Spellings in lower and mixed case stand beside the upper-case ones to
    // show that case is ignored, also in names of several words.
    const Case cases[] = {
        {u"CHAR", 129, 2},
        {u"VARCHAR2", 129, 2},
        {u"varchar2", 129, 2},
        {u"VarChar2", 129, 2},
        {u"VARCHAR", 129, 2},
        {u"NCHAR", 130, 2},
        {u"NVARCHAR2", 130, 2},
        {u"NUMBER", 131, 1},
        {u"BINARY_FLOAT", 5, 1},
        {u"BINARY_DOUBLE", 5, 1},
        {u"DATE", 7, 3},
        {u"TIMESTAMP", 135, 3},
        {u"TIMESTAMP WITH TIME ZONE", 135, 3},
        {u"timestamp with local time zone", 135, 3},
        {u"BLOB", 132, 2},
        {u"CLOB", 132, 2},
        {u"NCLOB", 132, 2},
        {u"BFILE", 132, 2},
        {u"RAW", 132, 2},
        {u"LONG RAW", 132, 2},
        {u"ROWID", 132, 2},
        {u"UROWID", 132, 2},
        {u"Ref Cursor", 132, 6},
    };
    // The braces matter: with parentheses around AttributeMap() this would declare a function
    // instead of a variable.
    ProtocolBase withCapability{AttributeMap()};
    withCapability.SetCapability(kUnknownTypesAsText, true);
    for (const Case &each : cases) {
        SCOPED_TRACE(TString(each.name).toUtf8());
        // A hit does not depend on the protocol.
        for (const IProtocol *protocol :
            {static_cast<const IProtocol *>(nullptr), static_cast<const IProtocol *>(&withCapability)}) {
            // A null protocol is allowed here, and a protocol that turns unknown types into text
            // must not affect a name the table holds.
            const OracleIdentifier::TypeInfo info = OracleIdentifier::Singleton()->GetTypeInfo(protocol, each.name);
            EXPECT_EQ(info.first, each.remoteType);
            EXPECT_EQ(static_cast<int>(info.second), each.localType);
        }
    }
}

TEST(OracleTypeNames, MissesFollowTheProtocolsCapability)
{
    // Three protocols, because a capability that was never set and one set to false have to give
    // the same result.
    ProtocolBase plain{AttributeMap()};
    ProtocolBase withCapability{AttributeMap()};
    withCapability.SetCapability(kUnknownTypesAsText, true);
    ProtocolBase switchedOff{AttributeMap()};
    switchedOff.SetCapability(kUnknownTypesAsText, false);
    // A precision in parentheses, a name outside the table, blanks around a name and a name of
    // blanks alone are all misses: the lookup is by the whole name.
    for (const char16_t *name :
        {u"TIMESTAMP(6)", u"INTERVAL DAY TO SECOND", u"XMLTYPE", u"   ", u"", u" DATE", u"VARCHAR2 "}) {
        SCOPED_TRACE(TString(name).toUtf8());
        const OracleIdentifier &table = *OracleIdentifier::Singleton();
        // Nothing is trimmed or cut off before the lookup, so " DATE" and "TIMESTAMP(6)" miss
        // although DATE and TIMESTAMP are in the table.
        EXPECT_EQ(table.GetTypeInfo(&withCapability, name), OracleIdentifier::TypeInfo(130, DT_STRING));
        EXPECT_EQ(table.GetTypeInfo(&plain, name), OracleIdentifier::TypeInfo(1, DT_UNKNOWN));
        EXPECT_EQ(table.GetTypeInfo(&switchedOff, name), OracleIdentifier::TypeInfo(1, DT_UNKNOWN));
        // Without a protocol there is no capability to ask, and a miss is treated as if it were
        // off.
        EXPECT_EQ(table.GetTypeInfo(nullptr, name), OracleIdentifier::TypeInfo(1, DT_UNKNOWN));
    }
}

TEST(OracleTypeNames, TwoThreadsGetOneInstanceAndACopyStandsAlone)
{
    std::atomic<int> ready{0};
    const OracleIdentifier *seen[2] = {};
    std::thread threads[2];
    // The index is captured by value, since the loop goes on changing it while the thread runs;
    // each thread then writes only its own slot of the array.
    for (int index = 0; index < 2; ++index)
        threads[index] = std::thread([&, index] {
            ++ready;
            // Each thread waits until both have counted themselves in, so that the two calls for
            // the instance come as close together as possible.
            while (ready.load() < 2) { }
            seen[index] = OracleIdentifier::Singleton();
        });
    // Joining also makes the threads' writes to the array visible here, so it has to come before
    // the array is read.
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(OracleIdentifier::Singleton(), seen[0]);
    // The copy is used on its own to show that it carries the whole table with it.
    const OracleIdentifier copy = *seen[0];
    EXPECT_EQ(copy.GetTypeInfo(nullptr, u"NUMBER"), OracleIdentifier::TypeInfo(131, DT_REAL));
}

} // namespace oracle_identifier_test
