/*
 * Checks how a protocol pool lends, reuses and closes protocols, and how the query cache answers
 * repeated lookups. The pool tests register CountingProtocol under three class names, borrow
 * instances through ProtocolRef and hand them back by resetting the reference. Static counters of
 * constructed and destroyed instances then show whether the pool reused, made or closed one. Time
 * comes from a clock the fixture moves by hand, so idle times need no waiting. The cache tests use
 * neither the fixture nor the pool; they store metadata or rows under connection attributes and
 * look them up again.
 */
#include "platform/cordata/ProtocolPool.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cordata/ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The classes differ only in the hooks they are registered with: none, a matcher, or a normaliser.
constexpr const char16_t *kPlainClass = u"pool-test-plain";
constexpr const char16_t *kMatchedClass = u"pool-test-matched";
constexpr const char16_t *kNormalisedClass = u"pool-test-normalised";

// Requests that differ only in the table they are about share one protocol.
bool MatchIgnoringTable(const AttributeMap &left, const AttributeMap &right)
{
    // Works on copies because the arguments are const. Erasing a missing key does nothing, so a
    // request for db1 with table "t" equals one for db1 without a table.
    AttributeMap leftCopy = left;
    AttributeMap rightCopy = right;
    leftCopy.erase(DataConnectionAttrs::attrTablename);
    rightCopy.erase(DataConnectionAttrs::attrTablename);
    return leftCopy == rightCopy;
}

// Edits the attributes in place, so "DB1" and "db1" become the same request. Indexing inserts an
// empty server if the key is missing.
void LowerCaseServer(AttributeMap &attributes)
{
    attributes[DataConnectionAttrs::attrServer] = attributes[DataConnectionAttrs::attrServer].toLower();
}

// Supplies registered classes, fresh counters and a controllable clock to each pool test.
class ProtocolPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counters are static and would otherwise carry over from the test before.
        CountingProtocol::ResetCounters();
        // The third argument is the normaliser and the last is the matcher; null means the class
        // has none.
        Protocol::RegisterProtocol(kPlainClass, &CountingProtocol::Create, nullptr, nullptr, nullptr);
        Protocol::RegisterProtocol(kMatchedClass, &CountingProtocol::Create, nullptr, nullptr, &MatchIgnoringTable);
        Protocol::RegisterProtocol(kNormalisedClass, &CountingProtocol::Create, &LowerCaseServer, nullptr, nullptr);
    }

    // The ttl is in seconds. The clock callback captures this fixture, so a pool must not outlive
    // it; the tests keep their pools in local variables, which end first.
    RefCntPtr<ProtocolPool> MakePool(unsigned size, unsigned ttl = 0)
    {
        return ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), size, ttl, [this] { return m_now; });
    }
    void Advance(std::chrono::seconds seconds) { m_now += seconds; }

    // Starts an hour after the clock's epoch, so going back by a short time to live stays above
    // zero.
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
};

// Follows one protocol through borrow, return and second borrow. The same pointer, the same id and
// a single construction together prove the reuse.
TEST_F(ProtocolPoolTest, ReturnedProtocolIsReusedForEqualAttributes)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    // The id goes in and comes out: zero here names no protocol, and on return it holds the id of
    // the one lent.
    std::uint32_t id = 0;
    ProtocolRef first = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"), id);
    IProtocol *protocol = first.GetPtr();
    ASSERT_NE(protocol, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(first.GetProtocolId(), id);
    // Resetting the reference returns the protocol to the pool; it does not close it.
    first.reset();

    std::uint32_t secondId = 0;
    ProtocolRef second = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"), secondId);
    EXPECT_EQ(second.GetPtr(), protocol);
    EXPECT_EQ(secondId, id);
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 1);
}

// Both requests are equal, yet the second must get a new protocol, because the first has not been
// returned. Borrowed protocols count as pooled, hence 2.
TEST_F(ProtocolPoolTest, ProtocolInUseIsNeverHandedOutTwice)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    ProtocolRef first = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    ProtocolRef second = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    EXPECT_NE(first.GetPtr(), second.GetPtr());
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 2);
    EXPECT_EQ(pool->GetPooledCount(), 2u);
}

// Two requests and whether the second must receive the protocol that the first one returned.
struct MatchCase
{
    const char *name;
    AttributeMap first;
    AttributeMap second;
    bool shared;
};

// GoogleTest calls this to print a failing case, which then shows its name instead of raw bytes.
void PrintTo(const MatchCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class ProtocolPoolMatching : public ProtocolPoolTest, public ::testing::WithParamInterface<MatchCase>
{ };

// The first protocol is idle when the second request arrives, so a second construction can only
// mean that the attributes did not match.
TEST_P(ProtocolPoolMatching, SharesOnlyMatchingProtocols)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    ProtocolRef first = pool->GetProtocol(GetParam().first);
    IProtocol *firstProtocol = first.GetPtr();
    first.reset();
    ProtocolRef second = pool->GetProtocol(GetParam().second);
    // Comparing addresses is meaningful because the pool has room for four and keeps the first
    // protocol alive; its address cannot be taken by a new one.
    EXPECT_EQ(second.GetPtr() == firstProtocol, GetParam().shared);
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, GetParam().shared ? 1 : 2);
}

// Takes the map by value, so the caller's attributes stay unchanged.
AttributeMap With(AttributeMap attributes, const char16_t *key, const char16_t *value)
{
    attributes[key] = value;
    return attributes;
}

// A different table splits plain requests but not those of the matched class, where a different
// server still does. The class itself is part of the match: equal servers under two classes do not
// share.
INSTANTIATE_TEST_SUITE_P(ProtocolPool, ProtocolPoolMatching,
    ::testing::Values(MatchCase{"OtherServerWithoutMatcher", TestAttributes(kPlainClass, u"db1"),
                          TestAttributes(kPlainClass, u"db2"), false},
        MatchCase{"OtherTableWithoutMatcher", TestAttributes(kPlainClass, u"db1"),
            With(TestAttributes(kPlainClass, u"db1"), DataConnectionAttrs::attrTablename, u"t"), false},
        MatchCase{"OtherTableThroughMatcher", TestAttributes(kMatchedClass, u"db1"),
            With(TestAttributes(kMatchedClass, u"db1"), DataConnectionAttrs::attrTablename, u"t"), true},
        MatchCase{"OtherServerThroughMatcher", TestAttributes(kMatchedClass, u"db1"),
            TestAttributes(kMatchedClass, u"db2"), false},
        MatchCase{"EqualAfterNormalising", TestAttributes(kNormalisedClass, u"DB1"),
            TestAttributes(kNormalisedClass, u"db1"), true},
        MatchCase{"OtherClassSameAttributes", TestAttributes(kPlainClass, u"db1"),
            TestAttributes(kMatchedClass, u"db1"), false}),
    [](const ::testing::TestParamInfo<MatchCase> &info) { return info.param.name; });

// Two idle protocols suit the request equally well, so only the id passed in can decide between
// them. The second is requested, which a pool that simply took the first match would get wrong.
TEST_F(ProtocolPoolTest, CallerGetsItsOwnProtocolBackByItsId)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    std::uint32_t firstId = 0;
    std::uint32_t secondId = 0;
    ProtocolRef first = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"), firstId);
    ProtocolRef second = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"), secondId);
    IProtocol *secondProtocol = second.GetPtr();
    first.reset();
    second.reset();

    // Non-zero on entry, this asks for one particular protocol, and it must still hold the same id
    // afterwards.
    std::uint32_t requestedId = secondId;
    ProtocolRef again = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"), requestedId);
    EXPECT_EQ(again.GetPtr(), secondProtocol);
    EXPECT_EQ(requestedId, secondId);
}

// db1 is borrowed at second 0 and returned at 1; db2 is borrowed at 1 and returned at 2. With both
// places taken, the request for db3 must close db1, which has been idle longer.
TEST_F(ProtocolPoolTest, AtTheLimitTheIdleProtocolUnusedLongestMakesRoom)
{
    RefCntPtr<ProtocolPool> pool = MakePool(2);
    ProtocolRef older = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    Advance(std::chrono::seconds(1));
    ProtocolRef newer = pool->GetProtocol(TestAttributes(kPlainClass, u"db2"));
    older.reset();
    Advance(std::chrono::seconds(1));
    newer.reset();

    ProtocolRef third = pool->GetProtocol(TestAttributes(kPlainClass, u"db3"));
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
    EXPECT_EQ(pool->GetPooledCount(), 2u);
    // Returned first, so both pooled protocols are idle when db2 is requested.
    third.reset();
    // db2's protocol stayed; db1's was closed.
    ProtocolRef db2 = pool->GetProtocol(TestAttributes(kPlainClass, u"db2"));
    // Three constructions are db1, db2 and db3. A fourth would mean that db2 had been closed
    // instead of db1.
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 3);
}

// A full pool with nothing idle does not refuse or block the caller. The extra protocol is lent
// without being counted as pooled, and is closed when it comes back.
TEST_F(ProtocolPoolTest, WhenAllAreInUseANewProtocolIsMadeAndClosedOnReturn)
{
    RefCntPtr<ProtocolPool> pool = MakePool(1);
    ProtocolRef kept = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    ProtocolRef extra = pool->GetProtocol(TestAttributes(kPlainClass, u"db2"));
    ASSERT_TRUE(extra);
    EXPECT_EQ(pool->GetPooledCount(), 1u);
    extra.reset();
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
    // The pooled one goes back to being idle, so the destroyed count stays at 1.
    kept.reset();
    EXPECT_EQ(pool->GetIdleCount(), 1u);
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
}

// The limit is inclusive: idle for exactly 10 seconds is still reused, idle for 11 is closed.
TEST_F(ProtocolPoolTest, IdleProtocolPastItsTimeToLiveIsClosed)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4, 10);
    ProtocolRef first = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    IProtocol *firstProtocol = first.GetPtr();
    first.reset();
    Advance(std::chrono::seconds(10));
    ProtocolRef withinTtl = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    EXPECT_EQ(withinTtl.GetPtr(), firstProtocol);
    withinTtl.reset();

    // One second past the limit since the last return, so the request must close the old protocol
    // and make a new one.
    Advance(std::chrono::seconds(11));
    ProtocolRef afterTtl = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 2);
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
}

// A disconnected protocol is dropped when it is returned, before another request could find it.
TEST_F(ProtocolPoolTest, ProtocolThatLostItsLinkIsNotHandedOut)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    ProtocolRef first = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    first->SetDisconnected(true);
    first.reset();
    // Checked before the next request, which shows that the return itself closed it.
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
    ProtocolRef second = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    EXPECT_TRUE(second->IsConnected());
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, 2);
}

// Two protocols share the db1 connection, one idle and one borrowed, and a third uses db2. The
// idle one closes at once, the borrowed one stays usable until its return, and db2 is left alone.
TEST_F(ProtocolPoolTest, CloseProtocolByConnectionInfoClosesIdleAtOnceAndBusyOnReturn)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    ProtocolRef idle = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    ProtocolRef busy = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    ProtocolRef other = pool->GetProtocol(TestAttributes(kPlainClass, u"db2"));
    // Kept as a copy, taken while the protocol is borrowed, so it stays valid after protocols
    // close.
    const AttributeMap connectionInfo = busy->GetConnectionInfo();
    idle.reset();

    pool->CloseProtocol(connectionInfo);
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
    // The borrower may still be in the middle of its work, so closing must not cut its link.
    EXPECT_TRUE(busy->IsConnected());
    busy.reset();
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 2);
    other.reset();
    EXPECT_EQ(pool->GetIdleCount(), 1u);
}

// Both protocols are idle with equal attributes, so closing by attributes would take both; the id
// must take exactly one.
TEST_F(ProtocolPoolTest, CloseProtocolByIdClosesOnlyThatProtocol)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    std::uint32_t firstId = 0;
    ProtocolRef first = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"), firstId);
    ProtocolRef second = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    first.reset();
    second.reset();
    pool->CloseProtocol(firstId);
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
    EXPECT_EQ(pool->GetPooledCount(), 1u);
}

// Covers different classes and servers in one call. The borrowed protocol is only marked and goes
// away on its return, which leaves the pool empty.
TEST_F(ProtocolPoolTest, CloseAllClosesEveryProtocolOnceItIsIdle)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    ProtocolRef busy = pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
    ProtocolRef idle = pool->GetProtocol(TestAttributes(kMatchedClass, u"db2"));
    idle.reset();

    pool->CloseAllProtocols();
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 1);
    busy.reset();
    EXPECT_EQ(CountingProtocol::GetCounters().destroyed, 2);
    EXPECT_EQ(pool->GetPooledCount(), 0u);
}

// The exception from the constructor must reach the caller with its type intact. The pool must
// also give up any place it held for the new protocol, or repeated failures would use up its size.
TEST_F(ProtocolPoolTest, FailedConstructionKeepsItsTypeAndLeavesNothingPooled)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    // Makes the construction throw a DataSourceException of this type, which the handler below
    // compares.
    CountingProtocol::GetCounters().failWithType = 3;
    try {
        pool->GetProtocol(TestAttributes(kPlainClass, u"db1"));
        FAIL() << "the construction did not fail";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 3);
    }
    EXPECT_EQ(pool->GetPooledCount(), 0u);
}

// Type 2 separates an unknown class from a failed construction, and the message must name the
// class that was asked for.
TEST_F(ProtocolPoolTest, UnregisteredClassIsATypedFailure)
{
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    try {
        pool->GetProtocol(TestAttributes(u"pool-test-unregistered", u"db1"));
        FAIL() << "an unregistered class made a protocol";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 2);
        EXPECT_NE(failure.GetMessage().find(u"pool-test-unregistered"), TString::npos);
    }
}

// Eight threads compete for four places, so reuse, eviction and extra protocols beyond the limit
// can all occur. The run checks that no protocol is used by two threads at once, that the pool
// never counts more than its size, and that each protocol made is destroyed in the end.
TEST_F(ProtocolPoolTest, ManyThreadsNeverShareABorrowedProtocol)
{
    constexpr unsigned kSize = 4;
    RefCntPtr<ProtocolPool> pool = MakePool(kSize);
    const std::vector<AttributeMap> requests{TestAttributes(kPlainClass, u"db1"), TestAttributes(kPlainClass, u"db2"),
        TestAttributes(kMatchedClass, u"db1")};
    std::vector<std::thread> threads;
    // Atomic because all the worker threads may raise it.
    std::atomic<int> pooledOverLimit{0};
    for (int threadIndex = 0; threadIndex < 8; ++threadIndex) {
        threads.emplace_back([&, threadIndex] {
            for (int iteration = 0; iteration < 300; ++iteration) {
                // Adding the thread index shifts the sequence, so threads 0, 1 and 2 start with
                // different requests.
                const AttributeMap &attributes = requests[(threadIndex + iteration) % requests.size()];
                ProtocolRef protocol = pool->GetProtocol(attributes);
                // Valid because both classes in the list are registered with
                // CountingProtocol::Create.
                auto *counting = static_cast<CountingProtocol *>(protocol.GetPtr());
                counting->BeginUse();
                if (pool->GetPooledCount() > kSize)
                    ++pooledOverLimit;
                // Must come before the reference goes out of scope at the end of the iteration.
                // After the return another thread could already have begun its use, which would
                // count as an overlap.
                counting->EndUse();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(CountingProtocol::GetCounters().overlappingUse, 0);
    EXPECT_EQ(pooledOverLimit, 0);
    EXPECT_LE(pool->GetPooledCount(), kSize);
    // All borrowers have been joined, so releasing the pool closes what is still idle and the two
    // counters must meet.
    pool.reset();
    EXPECT_EQ(CountingProtocol::GetCounters().constructed, CountingProtocol::GetCounters().destroyed);
}

// The restorer makes this session current for the rest of the scope, and the static Get must find
// the pool through it.
TEST_F(ProtocolPoolTest, GetAnswersTheSessionsPool)
{
    RefCntPtr<SessionContext> session(new SessionContext());
    RefCntPtr<ProtocolPool> pool = MakePool(4);
    session->SetProtocolPool(pool);
    SessionContextRestorer restorer(session);
    EXPECT_EQ(ProtocolPool::Get(), pool);
}

// The tests tell columns apart by name alone, so the type is always a 64-bit integer.
MetadataRecord MetadataColumn(const char16_t *name)
{
    return MetadataRecord(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_I8, DT_INTEGER);
}

// Walks through a miss, an insertion and a hit, then varies the password and the key one at a
// time. Each of these changes must miss, since a result belongs to the credentials it was read
// with.
TEST(ProtocolPoolQueryCache, SecondMetadataLookupWithEqualAttributesHits)
{
    std::shared_ptr<const QueryCacheService> cache = QueryCacheService::MakeNew(16, 64, true);
    const AttributeMap attributes = With(TestAttributes(kPlainClass, u"db1"), DataConnectionAttrs::attrPassword, u"pw");
    std::unique_ptr<ExternalCacheHint> hint;
    // A miss is a null pointer, distinct from a hit that holds no columns.
    EXPECT_EQ(cache->GetCachedMetadata(attributes, TString(), hint), nullptr);

    unsigned entries = 0;
    cache->AddCachedMetadata(
        attributes, TString(), {MetadataColumn(u"a"), MetadataColumn(u"b")}, 0.5f, IProtocol::Now(), entries, hint);
    EXPECT_EQ(entries, 1u);

    // A separate map with the same content, so the hit cannot depend on the address of the
    // original.
    const AttributeMap equal = attributes;
    const auto hit = cache->GetCachedMetadata(equal, TString(), hint);
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->size(), 2u);
    EXPECT_EQ((*hit)[1].GetRemoteName(), TString(u"b"));
    ASSERT_NE(hint, nullptr);

    // A result read with another password, or for another key, is never handed out.
    EXPECT_EQ(cache->GetCachedMetadata(With(attributes, DataConnectionAttrs::attrPassword, u"other"), TString(), hint),
        nullptr);
    EXPECT_EQ(cache->GetCachedMetadata(attributes, TString(u"other key"), hint), nullptr);
}

// The caller passes the oldest time it accepts. An entry from second 1 misses with a limit of
// second 2 but hits with a limit equal to its own time, so the bound is inclusive. The hit after
// the miss also shows that being too old for one caller does not remove the entry.
TEST(ProtocolPoolQueryCache, EntryOlderThanTheCallersLimitMisses)
{
    std::shared_ptr<const QueryCacheService> cache = QueryCacheService::MakeNew(16, 64, true);
    const AttributeMap attributes = TestAttributes(kPlainClass, u"db1");
    std::unique_ptr<ExternalCacheHint> hint;
    unsigned entries = 0;
    const DateTime cachedAt = DateTime::FromMicroseconds(1'000'000);
    cache->AddCachedMetadata(attributes, TString(), {MetadataColumn(u"a")}, 0.1f, cachedAt, entries, hint);
    const DateTime later = DateTime::FromMicroseconds(2'000'000);
    EXPECT_EQ(cache->GetCachedMetadata(attributes, TString(), hint, &later), nullptr);
    EXPECT_NE(cache->GetCachedMetadata(attributes, TString(), hint, &cachedAt), nullptr);
}

// Builds one column with the values 0 to count - 1, so a lost, repeated or reordered row shows in
// the comparison.
RefCntPtr<TupleSource> Rows(int count)
{
    MemoryTupleSource::Rows rows;
    for (int row = 0; row < count; ++row)
        rows.push_back(new Tuple({DataValue(static_cast<std::int64_t>(row))}));
    return new MemoryTupleSource({MetadataColumn(u"n")}, std::move(rows));
}

// Reads the source to its end, so a second call on the same source would find no rows.
std::vector<std::int64_t> Drain(TupleSource &source)
{
    std::vector<std::int64_t> values;
    while (source.HasMoreTuples())
        values.push_back(source.NextTuple()->GetDataValue(0).GetInt());
    return values;
}

// Adding a query hands back a source for the caller to read in place of the one passed in. It must
// yield all rows, and a later lookup must replay them from the start.
TEST(ProtocolPoolQueryCache, CachedQueryRowsAreReplayedForEqualAttributes)
{
    std::shared_ptr<const QueryCacheService> cache = QueryCacheService::MakeNew(16, 64, true);
    const AttributeMap attributes = TestAttributes(kPlainClass, u"db1");
    RefCntPtr<TupleSource> first =
        cache->AddCachedNativeQuery(attributes, TString(u"SELECT n"), Rows(3), 0.1f, IProtocol::Now());
    EXPECT_EQ(Drain(*first), (std::vector<std::int64_t>{0, 1, 2}));
    RefCntPtr<TupleSource> second = cache->GetCachedNativeQuery(attributes, TString(u"SELECT n"), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Drain(*second), (std::vector<std::int64_t>{0, 1, 2}));
    // The last argument is part of the lookup: the stored entry answers to 0, and 1 must miss.
    EXPECT_EQ(cache->GetCachedNativeQuery(attributes, TString(u"SELECT n"), 1), nullptr);
}

TEST(ProtocolPoolQueryCache, ResultOverTheBudgetIsReturnedWholeButNotCached)
{
    // A budget of 0 megabytes caches nothing; the caller still gets every row.
    std::shared_ptr<const QueryCacheService> cache = QueryCacheService::MakeNew(0, 64, true);
    const AttributeMap attributes = TestAttributes(kPlainClass, u"db1");
    RefCntPtr<TupleSource> rows =
        cache->AddCachedNativeQuery(attributes, TString(u"SELECT n"), Rows(5), 0.1f, IProtocol::Now());
    EXPECT_EQ(Drain(*rows), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(cache->GetCachedNativeQuery(attributes, TString(u"SELECT n"), 0), nullptr);
    EXPECT_EQ(cache->GetEntryCount(), 0u);
}

// With room for two entries, reading "a" makes "b" the one unused longest, so adding "c" must push
// out "b". Without that read "a" would be the older entry, and the test could not tell use order
// from insertion order.
TEST(ProtocolPoolQueryCache, LeastRecentlyUsedEntryGoesAtTheEntryLimit)
{
    std::shared_ptr<const QueryCacheService> cache = QueryCacheService::MakeNew(16, 2, true);
    const AttributeMap attributes = TestAttributes(kPlainClass, u"db1");
    std::unique_ptr<ExternalCacheHint> hint;
    unsigned entries = 0;
    for (const char16_t *key : {u"a", u"b"})
        cache->AddCachedMetadata(
            attributes, TString(key), {MetadataColumn(key)}, 0.1f, IProtocol::Now(), entries, hint);
    // This lookup is a step of the test as well as a check, because it renews "a".
    EXPECT_NE(cache->GetCachedMetadata(attributes, TString(u"a"), hint), nullptr);
    cache->AddCachedMetadata(attributes, TString(u"c"), {MetadataColumn(u"c")}, 0.1f, IProtocol::Now(), entries, hint);
    EXPECT_EQ(cache->GetEntryCount(), 2u);
    EXPECT_NE(cache->GetCachedMetadata(attributes, TString(u"a"), hint), nullptr);
    EXPECT_EQ(cache->GetCachedMetadata(attributes, TString(u"b"), hint), nullptr);
}

} // namespace
