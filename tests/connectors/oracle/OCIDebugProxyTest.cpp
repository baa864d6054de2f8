// The debug proxy over the stand-in client library: fenced blocks from the memory callbacks, the
// allocation ring, the leak report and summary with their event times, the dump file path, and
// the fault filter on an injected clock with faults the stand-in simulates.
#include "connectors/oracle/OCIDebugProxy.h"
#include "connectors/oracle/ORAResults.h"
#include "connectors/oracle/ORASession.h"
#include "connectors/oracle/RecursiveSpinLock.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "tests/connectors/oracle/FakeOci.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace oci_debug_proxy_test {

// A fault the filter refused: what would reach the outer handlers.
struct PassedOnFault
{
    OCIFaultGuard::Fault fault;
};

// Reads the fault the stand-in raised during the call, as the structured-exception guard would
// catch it.
class StandInFaultGuard : public OCIFaultGuard
{
public:
    // The function is looked up through the fixture's own FakeOci, so the guard reads the fault
    // record of the very library that the tests tell to simulate faults.
    explicit StandInFaultGuard(const CorTest::FakeOci &fake)
        : m_take(fake.Get<FakeOCI_TakeRaisedFaultFn>("FakeOCI_TakeRaisedFault"))
    { }
    // An empty result means the call raised nothing, and the proxy then hands the library's status
    // back to its caller. A value makes the proxy run its fault filter, which either handles the
    // fault or ends in PassOn.
    std::optional<Fault> TakeFault() override
    {
        int kind = 0;
        void *address = nullptr;
        if (!m_take(&kind, &address))
            return std::nullopt;
        // The kind stands in for the first information word of an access violation and the address
        // for the second. The filter tests below pass the same pair by hand as {0, 0x10}, a read
        // of address 0x10.
        return Fault{OCIDebugProxy::kAccessViolation, static_cast<std::uint32_t>(kind), address};
    }
    // PassOn may not return, so the refusal becomes a C++ exception. That keeps the test process
    // alive and lets EXPECT_THROW tell a refused fault from a handled one, which arrives as a
    // DataSourceException.
    [[noreturn]] void PassOn(const Fault &fault) override { throw PassedOnFault{fault}; }

private:
    FakeOCI_TakeRaisedFaultFn m_take;
};

// 2026-12-31 23:59:59.900 at tick 4294967000: the first events cross a year and the tick wrap.
constexpr std::uint32_t kCreationTick = 4294967000u;

class OciDebugProxyFixture : public CorTest::OciFixture
{
protected:
    // The base fixture goes first because the log folder is taken from it. Log folder and clock
    // must both be in place before a test builds a proxy, since the proxy fixes its dump path and
    // creation time from them.
    void SetUp() override
    {
        OciFixture::SetUp();
        AppConfig::GetInstance().SetLogDefaultDir(TPath(m_folder.StdPath()));
        m_tick = kCreationTick;
        // The wall clock stands still and the tick counter alone moves, so a later event time can
        // come out right only if it is worked out from the ticks elapsed since creation. The first
        // lambda captures the fixture, so the clock has to be removed before the fixture dies.
        OCIDebugProxy::SetClockForTesting(
            {[this] { return m_tick; }, [] { return DateTime(2026, 12, 31, 23, 59, 59, 0.9); }});
    }
    // The guard and the clock are static state of OCIDebugProxy and would outlive the test, so
    // they are put back before the base fixture is torn down.
    void TearDown() override
    {
        OCIDebugProxy::SetFaultGuardForTesting(nullptr);
        OCIDebugProxy::SetClockForTesting({});
        OciFixture::TearDown();
    }
    // The memory context is the untyped pointer that the callbacks take as their first argument.
    // Casting it back gives a test the same table the callbacks write to.
    static OCIAllocationTable &Table(OCIDebugProxy &proxy)
    {
        return *static_cast<OCIAllocationTable *>(proxy.GetMemoryContext());
    }
    // The explicit length keeps zero bytes in the comparison, and callers may start before the
    // user pointer to take in the leading guard.
    static std::string Bytes(const void *from, std::size_t count)
    {
        return std::string(static_cast<const char *>(from), count);
    }
    // Whether the log holds the parts in this order (each line of the log has its own prefix).
    static bool InOrder(const std::string &log, const std::vector<std::string> &parts)
    {
        std::size_t at = 0;
        for (const std::string &part : parts) {
            at = log.find(part, at);
            if (at == std::string::npos)
                return false;
            // The search resumes behind the match, so a part listed twice needs two separate
            // places in the log.
            at += part.size();
        }
        return true;
    }
    static std::size_t Count(const std::string &text, const std::string &part)
    {
        std::size_t count = 0;
        // Stepping by one character counts overlapping matches too: "aa" is found twice in "aaa".
        // The match is case-sensitive, so "Allocation " does not count a heading that says
        // "allocations".
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    // The injected clock reads this field at each call, so adding to it moves the proxy's time
    // forward at once. It is unsigned and wraps: 296 ms after kCreationTick it is back at 0.
    std::uint32_t m_tick = 0;
};

class OciDebugProxyMemory : public OciDebugProxyFixture
{ };

// Each block is laid out as 8 bytes of 'P', the user's bytes filled with 'I', then 8 bytes of 'S'.
// The entry's start and end enclose all three, while callers and Find use the address behind the
// leading guard.
TEST_F(OciDebugProxyMemory, ABlockOfNBytesIsFencedWithGuardsAndRecorded)
{
    OCIDebugProxy proxy;
    OCIAllocationTable &table = Table(proxy);
    EXPECT_EQ(table.magic, OCIAllocationTable::kMagic);
    EXPECT_EQ(table.self, &table);
    // The offsets of 8 written out in the tests below rest on this width.
    EXPECT_EQ(table.guardWidth, 8);
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(300)}) {
        SCOPED_TRACE(size);
        auto *user = static_cast<unsigned char *>(OCIDebugProxy::OCIMemoryAlloc(&table, size));
        ASSERT_NE(user, nullptr);
        // For size 5 this reads 21 bytes from the block's start. For size 0 the two guards touch,
        // and the user pointer is the first byte of the trailing one.
        EXPECT_EQ(Bytes(user - 8, size + 16), std::string(8, 'P') + std::string(size, 'I') + std::string(8, 'S'));
        OCIAllocationEntry *entry = table.Find(user);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->start, user - 8);
        EXPECT_EQ(entry->end, user + size + 8);
        EXPECT_EQ(entry->allocationTick, kCreationTick);
        // A release tick of zero marks a block that is still in use.
        EXPECT_EQ(entry->releaseTick, 0u);
        OCIDebugProxy::OCIMemoryFree(&table, user);
    }
    // Both counters are running totals. A free raises freeCount and leaves allocationCount alone,
    // so equal values mean that everything handed out came back.
    EXPECT_EQ(table.allocationCount, 4u);
    EXPECT_EQ(table.freeCount, 4u);
}

// Freeing stamps the entry but does not give the memory back to the C library, which is why the
// test may still find the entry and read the block afterwards. The memory goes back when the ring
// reuses the entry.
TEST_F(OciDebugProxyMemory, AFreedBlockIsStampedAndKeepsItsContentsAndGuards)
{
    OCIDebugProxy proxy;
    OCIAllocationTable &table = Table(proxy);
    auto *user = static_cast<char *>(OCIDebugProxy::OCIMemoryAlloc(&table, 6));
    std::memcpy(user, "kept!!", 6);
    m_tick += 25;
    OCIDebugProxy::OCIMemoryFree(&table, user);
    OCIAllocationEntry *entry = table.Find(user);
    ASSERT_NE(entry, nullptr);
    // The stamp is the 32-bit tick 4294967025 widened to 64 bits, still short of the wrap.
    EXPECT_EQ(entry->releaseTick, std::uint64_t(std::uint32_t(kCreationTick + 25)));
    EXPECT_EQ(table.freeCount, 1u);
    EXPECT_EQ(Bytes(user - 8, 22), std::string(8, 'P') + "kept!!" + std::string(8, 'S'));
    // A free of an address the table never handed out changes nothing.
    char foreign[32] = {};
    // The pointer has eight readable bytes in front of it, as a real user pointer would, so it is
    // the missing entry that makes the free do nothing.
    OCIDebugProxy::OCIMemoryFree(&table, foreign + 8);
    OCIDebugProxy::OCIMemoryFree(&table, nullptr);
    EXPECT_EQ(table.freeCount, 1u);
}

// A reallocation is recorded as a new entry, and the old one is retired in the same call. The
// user's bytes survive up to the smaller of the two sizes, added bytes get the 'I' fill, and the
// trailing guard is written again at the new end.
TEST_F(OciDebugProxyMemory, GrowingKeepsTheContentsFillsTheRestAndMovesTheTrailer)
{
    OCIDebugProxy proxy;
    OCIAllocationTable &table = Table(proxy);
    auto *user = static_cast<char *>(OCIDebugProxy::OCIMemoryAlloc(&table, 3));
    std::memcpy(user, "abc", 3);
    m_tick += 7;
    auto *grown = static_cast<char *>(OCIDebugProxy::OCIMemoryRealloc(&table, user, 10));
    ASSERT_NE(grown, nullptr);
    // The 26 bytes are 8 of guard, 10 for the user and 8 of guard. The three old characters stay,
    // and seven fill bytes make up the new size.
    EXPECT_EQ(Bytes(grown - 8, 26), std::string(8, 'P') + "abc" + std::string(7, 'I') + std::string(8, 'S'));
    // Growing counts as a reallocation, not as a second allocation, although it does add an entry.
    EXPECT_EQ(table.allocationCount, 1u);
    EXPECT_EQ(table.reallocationCount, 1u);
    ASSERT_EQ(table.RecordedCount(), 2u);
    // The old entry is reallocated away: stamped, its end cleared, so lookups find the new one.
    EXPECT_EQ(table.Recorded(0).releaseTick, std::uint64_t(std::uint32_t(kCreationTick + 7)));
    // The C library may return the same address for the grown block. With its end cleared the old
    // entry cannot match a lookup, so Find gives one answer even then.
    EXPECT_EQ(table.Recorded(0).end, nullptr);
    EXPECT_EQ(table.Find(grown), &table.Recorded(1));
    // The end lies 10 user bytes and 8 guard bytes past the user pointer.
    EXPECT_EQ(table.Recorded(1).end, reinterpret_cast<unsigned char *>(grown) + 18);

    // Shrinking keeps the head and writes the trailer after the smaller area.
    auto *shrunk = static_cast<char *>(OCIDebugProxy::OCIMemoryRealloc(&table, grown, 2));
    // The new trailer covers bytes 2 to 9 of the former user area, where the "c" and the seven
    // fill bytes stood.
    EXPECT_EQ(Bytes(shrunk - 8, 18), std::string(8, 'P') + "ab" + std::string(8, 'S'));
    // From nothing, a reallocation is a new fenced block.
    auto *fresh = static_cast<char *>(OCIDebugProxy::OCIMemoryRealloc(&table, nullptr, 4));
    EXPECT_EQ(Bytes(fresh - 8, 8), std::string(8, 'P'));
    EXPECT_EQ(Bytes(fresh + 4, 8), std::string(8, 'S'));
    // Growing, shrinking and the call on a null pointer each count as one reallocation.
    EXPECT_EQ(table.reallocationCount, 3u);
    OCIDebugProxy::OCIMemoryFree(&table, shrunk);
    OCIDebugProxy::OCIMemoryFree(&table, fresh);
}

// The guards add 16 bytes to a request, and SIZE_MAX - 4 plus 16 wraps round to 11. Without a
// check on that sum the C library would be asked for 11 bytes and would succeed, so the callbacks
// have to refuse before they allocate.
TEST_F(OciDebugProxyMemory, ARefusedAllocationIsNullAndRecordsNothing)
{
    OCIDebugProxy proxy;
    OCIAllocationTable &table = Table(proxy);
    EXPECT_EQ(OCIDebugProxy::OCIMemoryAlloc(&table, SIZE_MAX - 4), nullptr);
    void *user = OCIDebugProxy::OCIMemoryAlloc(&table, 4);
    // A refused reallocation leaves the caller's block valid, as the C library's realloc does. The
    // old entry must therefore keep its end and stay findable, or the later free would miss it.
    EXPECT_EQ(OCIDebugProxy::OCIMemoryRealloc(&table, user, SIZE_MAX - 4), nullptr);
    EXPECT_EQ(table.allocationCount, 1u);
    EXPECT_EQ(table.reallocationCount, 0u);
    EXPECT_EQ(table.RecordedCount(), 1u);
    ASSERT_NE(table.Find(user), nullptr);
    EXPECT_NE(table.Find(user)->end, nullptr);
    OCIDebugProxy::OCIMemoryFree(&table, user);
}

// A null table switches off the record keeping but not the layout. The pointer handed out still
// lies 8 bytes into the real block, so it has to go back through the same callbacks.
TEST_F(OciDebugProxyMemory, WithoutATableTheCallbacksStillFence)
{
    auto *user = static_cast<unsigned char *>(OCIDebugProxy::OCIMemoryAlloc(nullptr, 4));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(Bytes(user - 8, 20), std::string(8, 'P') + "IIII" + std::string(8, 'S'));
    user = static_cast<unsigned char *>(OCIDebugProxy::OCIMemoryRealloc(nullptr, user, 6));
    // The two added bytes are compared with themselves, which leaves their value open. What is
    // checked is that the first four bytes survive and that the trailer moves to the new end.
    EXPECT_EQ(Bytes(user - 8, 22), std::string(8, 'P') + "IIII" + Bytes(user + 4, 2) + std::string(8, 'S'));
    OCIDebugProxy::OCIMemoryFree(nullptr, user);
}

// Entries are reused oldest first once the table is full. What happens to the memory then depends
// on the release stamp: a freed block goes back to the C library, and one still in use is merely
// forgotten by the table.
TEST_F(OciDebugProxyMemory, TheRingKeepsTheNewestEntriesAndReleasesOnlyFreedOnes)
{
    OCIDebugProxy proxy;
    OCIAllocationTable &table = Table(proxy);
    std::vector<void *> blocks;
    // This fills every entry without overwriting one, so Recorded(0) is still the first block.
    for (std::size_t index = 0; index < OCIAllocationTable::kEntryCount; ++index)
        blocks.push_back(OCIDebugProxy::OCIMemoryAlloc(&table, 1));
    EXPECT_EQ(table.RecordedCount(), OCIAllocationTable::kEntryCount);
    EXPECT_EQ(table.Recorded(0).start, static_cast<unsigned char *>(blocks[0]) - 8);
    // The first block is freed, the second is not: the 5,446th allocation overwrites the first
    // (which goes back to the C library), the 5,447th the second (which stays the library's).
    OCIDebugProxy::OCIMemoryFree(&table, blocks[0]);
    void *extra = OCIDebugProxy::OCIMemoryAlloc(&table, 1);
    EXPECT_EQ(table.RecordedCount(), OCIAllocationTable::kEntryCount);
    // The index counts from the oldest entry and not from a fixed slot. After one overwrite,
    // position 0 therefore names the second block.
    EXPECT_EQ(table.Recorded(0).start, static_cast<unsigned char *>(blocks[1]) - 8);
    EXPECT_EQ(table.Find(blocks[0]), nullptr);
    void *another = OCIDebugProxy::OCIMemoryAlloc(&table, 1);
    EXPECT_EQ(table.Recorded(0).start, static_cast<unsigned char *>(blocks[2]) - 8);
    // Block 1 has lost its entry but not its memory, so its 17 bytes can still be read and must be
    // unchanged.
    EXPECT_EQ(Bytes(static_cast<char *>(blocks[1]) - 8, 17), std::string(8, 'P') + "I" + std::string(8, 'S'));
    // The table no longer knows this block, and a free through the callback would do nothing. The
    // test releases it itself, from the real start 8 bytes before the user pointer.
    std::free(static_cast<char *>(blocks[1]) - 8);
    // Blocks 0 and 1 are already back with the C library, so the loop starts at 2. Freeing either
    // again would be a double free.
    for (std::size_t index = 2; index < blocks.size(); ++index)
        OCIDebugProxy::OCIMemoryFree(&table, blocks[index]);
    OCIDebugProxy::OCIMemoryFree(&table, extra);
    OCIDebugProxy::OCIMemoryFree(&table, another);
    EXPECT_EQ(table.allocationCount, OCIAllocationTable::kEntryCount + 2);
    EXPECT_EQ(table.lowestAddress <= table.highestAddress, true);
}

// The proxy writes its leak report when it is destroyed, so the log is read after the inner scope.
// One block is freed and one is not, which shows that the report leaves out the released one.
TEST_F(OciDebugProxyMemory, TheLeakReportNamesEachUnfreedBlockWithItsTimes)
{
    std::string address;
    {
        OCIDebugProxy proxy;
        OCIAllocationTable &table = Table(proxy);
        // Creation at 23:59:59.900 plus 200 ms is 0:00:00.100 on 1 January 2027, the time the
        // report must print.
        m_tick += 200;
        void *freed = OCIDebugProxy::OCIMemoryAlloc(&table, 2);
        void *leaked = OCIDebugProxy::OCIMemoryAlloc(&table, 5);
        // This step carries the tick past its wrap: 4294967200 plus 1100 comes out as 1004. The
        // release stamp is then smaller than the allocation stamp, and the block must still count
        // as freed.
        m_tick += 1100;
        OCIDebugProxy::OCIMemoryFree(&table, freed);
        // The report writes addresses in upper-case hexadecimal, padded with zeros to the width of
        // a pointer, which is 16 digits in a 64-bit build.
        address = TString::number(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(leaked)), 16,
            static_cast<int>(sizeof(void *) * 2), u'0')
                      .toUpper()
                      .toUtf8();
    }
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log,
        {": " + std::string(48, '*') + "\n", ": The following allocations were not freed by OCI!\n",
            ": Allocation " + address + " of size 5:\n", ": \tallocated on  1/ 1/2027 at  0: 0:0.100\n\n",
            ": \tallocation not freed yet.\n\n", ": ***** End of allocations not freed by OCI *****\n",
            ": " + std::string(47, '*') + "\n"}))
        << log;
    EXPECT_EQ(Count(log, "Allocation "), 1u) << log;
}

// Two ways to have nothing to report: a table whose one entry is released, and a table without
// entries. Both proxies are gone before the log is read, so a report from either would show.
TEST_F(OciDebugProxyMemory, ATableWithNothingUnreleasedReportsNothing)
{
    {
        OCIDebugProxy proxy;
        OCIDebugProxy::OCIMemoryFree(&Table(proxy), OCIDebugProxy::OCIMemoryAlloc(&Table(proxy), 3));
    }
    {
        OCIDebugProxy empty;
    }
    EXPECT_EQ(Log().find("not freed by OCI"), std::string::npos) << Log();
}

// An event time is the creation time plus the ticks elapsed since, carried through seconds, days,
// months and years. The difference has to be taken in 32 bits: an event 1000 ms after creation has
// tick 704, far below the creation tick.
TEST_F(OciDebugProxyMemory, EventTimesCarryThroughTheCalendarAndTheTickWrap)
{
    OCIDebugProxy proxy;
    OCIAllocationTable &table = Table(proxy);
    struct Case
    {
        // Milliseconds after creation. The largest case, 31 days and 100 ms, is 2678400100, which
        // fits 32 unsigned bits but not a signed int; hence the unsigned factor.
        std::uint32_t elapsed;
        const char *expected;
    };
    const Case cases[] = {
        {0, "12/31/2026 at 23:59:59.900"},
        {99, "12/31/2026 at 23:59:59.999"},
        {100, " 1/ 1/2027 at  0: 0:0.  0"},
        // Past the tick counter's wrap (the creation tick is 296 before it).
        {1000, " 1/ 1/2027 at  0: 0:0.900"},
        {31 * 86400000u + 100, " 2/ 1/2027 at  0: 0:0.  0"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.elapsed);
        EXPECT_EQ(
            table.FormatEventTime(u"%1/%2/%3 at %4:%5:%6.%7", std::uint32_t(kCreationTick + each.elapsed)).toUtf8(),
            each.expected);
    }
}

// The path is settled when the proxy is built, from the log folder, the injected wall clock and
// the process id. Building the proxy logs the path but creates no file.
TEST_F(OciDebugProxyMemory, TheDumpPathLiesInTheLogFolderAndALongOneIsCut)
{
    {
        OCIDebugProxy proxy;
        char pid[32];
        // At least four hexadecimal digits: process 300 gives "012c", and a larger id simply takes
        // more.
        std::snprintf(pid, sizeof pid, "%04x", static_cast<unsigned>(::getpid()));
        const std::string expected = m_folder.StdPath().string() + "/MemDiagDump_20261231_2359_" + pid + "_000.bin";
        ASSERT_NE(proxy.GetDumpFilePath(), nullptr);
        EXPECT_EQ(TString(proxy.GetDumpFilePath()).toUtf8(), expected);
        EXPECT_NE(Log().find("OCI base binary dump file pathname: " + expected), std::string::npos) << Log();
        EXPECT_FALSE(std::filesystem::exists(expected));
    }
    // A folder whose name ends in a character outside the basic plane, placed across the cut.
    const std::string longFolder = "/" + std::string(260, 'f') + "\xF0\x9F\x98\x80";
    AppConfig::GetInstance().SetLogDefaultDir(TPath(TString::fromUtf8(longFolder)));
    OCIDebugProxy proxy;
    const TString path(proxy.GetDumpFilePath());
    // The slash and 260 letters make 261 UTF-16 units, and the last character of the folder needs
    // two more. A cut at 262 would keep half of that pair, so the path ends one unit earlier, on a
    // whole character.
    EXPECT_EQ(path.size(), 261u);
    EXPECT_EQ(path, TString::fromUtf8("/" + std::string(260, 'f')));
    EXPECT_NE(Log().find("the dump file path is longer than 262 characters"), std::string::npos) << Log();
}

class OciDebugProxyFaults : public OciDebugProxyFixture
{
protected:
    // Calls the filter directly, without a proxy or a library call. The result is true when the
    // proxy takes the fault on itself and false when it leaves it to the outer handlers.
    static bool Fault(std::uint32_t code = OCIDebugProxy::kAccessViolation)
    {
        const std::uintptr_t information[2] = {0, 0x10};
        return OCIDebugProxy::FilterFault(code, information);
    }
};

// The limit is there so that a process which keeps faulting is not kept running. A minute is well
// past the window, yet the refusal stands, because a new window resets the count only while it is
// below five.
TEST_F(OciDebugProxyFaults, FourFaultsOfAWindowAreHandledAndNoneAfterTheFifth)
{
    for (int fault = 1; fault <= 4; ++fault)
        EXPECT_TRUE(Fault()) << fault;
    EXPECT_FALSE(Fault());
    EXPECT_FALSE(Fault());
    // A count of five or more is never reset.
    m_tick += 60000;
    EXPECT_FALSE(Fault());
    // At least five, since the test leaves open whether refused faults go on counting.
    EXPECT_GE(OCIDebugProxy::GetFaultCountForTesting(), 5u);
}

// The window runs from its first fault, not from the latest. The third fault comes at exactly
// 10000 ms and does not extend it, so one at 10001 ms is already late.
TEST_F(OciDebugProxyFaults, ALateFaultOpensANewWindowWhileFewerThanFiveAreCounted)
{
    EXPECT_TRUE(Fault());
    EXPECT_TRUE(Fault());
    m_tick += 10000;
    // Exactly ten seconds is still the same window.
    EXPECT_TRUE(Fault());
    EXPECT_EQ(OCIDebugProxy::GetFaultCountForTesting(), 3u);
    m_tick += 1;
    EXPECT_TRUE(Fault());
    // The fault that opens a new window is handled but not counted, so four more are handled
    // before the next is refused.
    EXPECT_EQ(OCIDebugProxy::GetFaultCountForTesting(), 0u);
    for (int fault = 1; fault <= 4; ++fault)
        EXPECT_TRUE(Fault()) << fault;
    EXPECT_FALSE(Fault());
}

// Three handled faults and one of another code bring the count to four. The next fault makes it
// five, and although it comes 20 seconds later it is refused, as is the one after it.
TEST_F(OciDebugProxyFaults, TheCountAtFourStopsEveryLaterFault)
{
    for (int fault = 1; fault <= 3; ++fault)
        EXPECT_TRUE(Fault());
    // Another kind of exception is counted too, and never handled.
    EXPECT_FALSE(Fault(0xC00000FD));
    m_tick += 20000;
    // The fault that makes five opens the window but keeps its count.
    EXPECT_FALSE(Fault());
    m_tick += 20000;
    EXPECT_FALSE(Fault());
}

TEST_F(OciDebugProxyFaults, AHandledFaultIsLoggedByAccessAndThrownAsTheProxysException)
{
    OCIDebugProxy::SetFaultGuardForTesting(std::make_shared<StandInFaultGuard>(m_fake));
    OCIDebugProxy proxy;
    struct Case
    {
        int kind;
        const char *line;
    };
    const Case cases[] = {
        {0, "OCIProxy: function OCIHandleAlloc attempted to read from the inaccessible 0x"},
        {1, "OCIProxy: function OCIHandleAlloc attempted to write to the inaccessible 0x"},
        {8, "OCIProxy: function OCIHandleAlloc attempted to execute the inaccessible 0x"},
        {3, "OCIProxy: function OCIHandleAlloc caused an AV at 0x"},
    };
    // The tick does not move here, so the four cases use up all the faults one window handles. A
    // fifth row would be passed on instead of thrown as a DataSourceException.
    for (const Case &each : cases) {
        SCOPED_TRACE(each.kind);
        m_fake.SimulateFault(each.kind, reinterpret_cast<void *>(std::uintptr_t(0xDEADBEEF)));
        void *handle = nullptr;
        try {
            proxy.OCIHandleAlloc(nullptr, &handle, OCI_HTYPE_ERROR, 0, nullptr);
            // ADD_FAILURE does not leave the test, so a missing exception still lets the remaining
            // kinds run.
            ADD_FAILURE() << "the fault was not thrown";
        } catch (const DataSourceException &exception) {
            EXPECT_EQ(exception.GetMessage(), TString(u"OCI proxy unhandled exception!"));
            EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kLinkFailure);
        }
        // In a 64-bit build this is "00000000DEADBEEF", eight zeros to fill the pointer's width.
        const std::string address = std::string(sizeof(void *) * 2 - 8, '0') + "DEADBEEF";
        EXPECT_NE(Log().find(each.line + address), std::string::npos) << Log();
    }
    EXPECT_NE(Log().find("0x" + std::string(sizeof(void *) * 2 - 8, '0') + "DEADBEEF address, type flag 3!"),
        std::string::npos);
    // The fifth of the window goes on to the outer handlers.
    m_fake.SimulateFault(0, nullptr);
    void *handle = nullptr;
    EXPECT_THROW(proxy.OCIHandleAlloc(nullptr, &handle, OCI_HTYPE_ERROR, 0, nullptr), PassedOnFault);
    // A call that raises nothing returns the library's status.
    EXPECT_EQ(proxy.OCIHandleAlloc(nullptr, &handle, OCI_HTYPE_ERROR, 0, nullptr), OCI_INVALID_HANDLE);
}

// The filter keeps the details of a fault even when it refuses it. The first report uses them for
// its log line and clears them, so the second call finds none and logs the general line; both
// still throw.
TEST_F(OciDebugProxyFaults, AReportClearsTheRecordAndWithoutOneTheFaultIsNamedUnhandled)
{
    OCIDebugProxy proxy;
    EXPECT_FALSE(Fault(0xC00000FD));
    EXPECT_THROW(proxy.OnAccessViolation(u"OCIStmtFetch"), DataSourceException);
    EXPECT_NE(
        Log().find("OCIProxy: function OCIStmtFetch attempted to read from the inaccessible 0x"), std::string::npos);
    EXPECT_THROW(proxy.OnAccessViolation(u"OCIStmtFetch2"), DataSourceException);
    EXPECT_NE(Log().find("OCIProxy: function OCIStmtFetch2 threw an unhandled access violation!"), std::string::npos);
}

// The main thread holds the lock twice while a second thread tries to take it. One release must
// not let the waiter in, the second must, and the sleeps recorded meanwhile show how it waited.
TEST(OciDebugProxyLock, TheOwnerTakesItAgainAndOthersWaitForTheLastRelease)
{
    std::vector<std::uint32_t> sleeps;
    std::mutex sleepsMutex;
    // Sleeping is replaced by noting the requested time and yielding, so the waiter's steps can be
    // checked without real delays. Both threads use the list, hence the mutex, which is let go
    // before the yield so that the main thread can look.
    TSystem::SetSleepForTesting([&](std::uint32_t milliseconds) {
        {
            std::lock_guard<std::mutex> lock(sleepsMutex);
            sleeps.push_back(milliseconds);
        }
        std::this_thread::yield();
    });
    RecursiveSpinLock lock;
    lock.Take();
    lock.Take();
    EXPECT_EQ(lock.GetHoldCount(), 2u);
    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock.Take();
        taken = true;
        lock.Release();
    });
    // The waiter sleeps 0, 1, 2 ... ms between its tries.
    for (;;) {
        std::lock_guard<std::mutex> guard(sleepsMutex);
        if (sleeps.size() >= 3)
            break;
    }
    lock.Release();
    // Three recorded sleeps prove that the waiter is already trying. The hold count is now 1, so
    // it must still be outside.
    EXPECT_FALSE(taken.load());
    lock.Release();
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(lock.GetOwner(), 0u);
    // The hook refers to local variables of this test and has to go before they do. The waiter is
    // joined by now, so the list can be read without the mutex from here on.
    TSystem::SetSleepForTesting(nullptr);
    ASSERT_GE(sleeps.size(), 3u);
    EXPECT_EQ(sleeps[0], 0u);
    EXPECT_EQ(sleeps[1], 1u);
    EXPECT_EQ(sleeps[2], 2u);
    // A thread that does not own it cannot release it.
    lock.Take();
    // Joining at once makes sure the foreign release was tried before the owner is checked.
    std::thread([&] { lock.Release(); }).join();
    EXPECT_EQ(lock.GetOwner(), RecursiveSpinLock::CurrentThreadId());
    lock.Release();
}

// One process per case: the first GetSingleton decides which proxy the process has.
class OciDebugProxySingleton : public OciDebugProxyFixture
{ };

// With the debug setting on, the singleton is a debug proxy and a whole session runs through its
// callbacks. Every recorded block must have intact guards during the work, and ending the session
// must bring the free count level with the allocation count.
TEST_F(OciDebugProxySingleton, TheLibrarysHandlesComeFromTheCallbacksAndKeepTheirGuards)
{
    AppConfig::GetInstance().SetDriverDebug(true);
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    ASSERT_NE(dynamic_cast<OCIDebugProxy *>(proxy.get()), nullptr);
    AppConfig::GetInstance().SetDriverDebug(false);
    // The setting is read when the singleton is first made. Turning it off afterwards does not
    // replace the proxy.
    EXPECT_EQ(OCIProxy::GetSingleton().get(), proxy.get());
    auto &table = *static_cast<OCIAllocationTable *>(proxy->GetMemoryContext());
    {
        m_fake.Query("SELECT N FROM T", {CorTest::NumberColumn("N", 9)}, {"1", "2"});
        RefCntPtr<OCIWrapper::ORASession> session = OCIWrapper::ORASession::Logon(u"orcl", u"scott", u"tiger");
        RefCntPtr<OCIWrapper::ORAResults> results = session->Prepare(u"SELECT N FROM T", false)->Execute();
        ASSERT_TRUE(results->Next());
        void *timestamp = nullptr;
        ASSERT_EQ(proxy->OCIDescriptorAlloc(session->GetEnvironment(), &timestamp, OCI_DTYPE_TIMESTAMP, 0, nullptr),
            OCI_SUCCESS);
        // The environment, error handle, server, session, service context, statement, defines and
        // the descriptor: each a fenced block of the table.
        EXPECT_GE(table.allocationCount, 8u);
        EXPECT_NE(table.Find(timestamp), nullptr);
        for (std::size_t index = 0; index < table.RecordedCount(); ++index)
            EXPECT_TRUE(proxy->CheckAllocationGuards(&table.Recorded(index))) << index;
        proxy->OCIDescriptorFree(timestamp, OCI_DTYPE_TIMESTAMP);
        EXPECT_GE(table.freeCount, 1u);
        results.reset();
    }
    // Ending the session freed every handle, and its summary lists each entry.
    EXPECT_EQ(table.freeCount, table.allocationCount);
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log,
        {": " + std::string(36, '=') + "\n", ": Summary for OCI all env allocations:\n\n", ": Allocation ",
            ": \tallocated on ", ": End of summary for OCI all env allocations.\n",
            ": " + std::string(43, '=') + "\n\n"}))
        << log;
    EXPECT_GE(Count(log, "\tfreed on "), 1u);
    EXPECT_FALSE(proxy->CheckAllocationGuards(nullptr));
    // A zeroed entry has no start and no end, so there are no guards to look at and the check says
    // false rather than reading through null.
    OCIAllocationEntry cleared{};
    EXPECT_FALSE(proxy->CheckAllocationGuards(&cleared));
}

TEST_F(OciDebugProxySingleton, AnOverwrittenGuardIsFound)
{
    AppConfig::GetInstance().SetDriverDebug(true);
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    AppConfig::GetInstance().SetDriverDebug(false);
    auto &table = *static_cast<OCIAllocationTable *>(proxy->GetMemoryContext());
    auto *user = static_cast<char *>(OCIDebugProxy::OCIMemoryAlloc(&table, 4));
    OCIAllocationEntry *entry = table.Find(user);
    EXPECT_TRUE(proxy->CheckAllocationGuards(entry));
    // The block has 4 user bytes, so index 4 is the first byte of the trailing guard.
    user[4] = 'x';
    EXPECT_FALSE(proxy->CheckAllocationGuards(entry));
    // The trailer is repaired first, so the next check can fail only on the leading guard, whose
    // last byte is at index -1.
    user[4] = 'S';
    user[-1] = 'x';
    EXPECT_FALSE(proxy->CheckAllocationGuards(entry));
    OCIDebugProxy::OCIMemoryFree(&table, user);
}

} // namespace oci_debug_proxy_test
