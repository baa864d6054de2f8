#pragma once

#include "connectors/oracle/OCIProxy.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// A moment of the host's calendar, field by field (the day of the week is kept, never used).
struct OCILocalTime
{
    std::uint16_t year;
    std::uint16_t month;
    std::uint16_t dayOfWeek;
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t milliseconds;
};

// One block the client library took through the memory callbacks; all zero while unused.
struct OCIAllocationEntry
{
    std::uint64_t allocationTick; // 0: not set
    std::uint64_t releaseTick; // freed or reallocated away; 0 until then
    unsigned char *start; // the raw block: head guard, user area, trailer guard
    unsigned char *end; // start + size + 16; 0 once the block was reallocated away
};

// The fixed-size record of the client library's blocks: the newest entries in a ring, so that
// recording never allocates. Made zero-filled.
struct OCIAllocationTable
{
    static constexpr std::uint64_t kMagic = 0x6758493293842103;
    static constexpr std::size_t kEntryCount = 5445;
    static constexpr std::size_t kPathUnits = 263;
    static constexpr std::size_t kGuardWidth = 8;

    std::uint64_t magic;
    std::uint64_t creationTick;
    std::uint64_t allocationCount;
    std::uint64_t reallocationCount;
    std::uint64_t freeCount;
    OCILocalTime creationTime;
    unsigned char *lowestAddress;
    unsigned char *highestAddress;
    OCIAllocationEntry *oldest; // null until the first allocation
    OCIAllocationEntry *next;
    char16_t dumpFilePath[kPathUnits];
    OCIAllocationTable *self;
    std::uint16_t guardWidth;
    OCIAllocationEntry entries[kEntryCount];
    OCIAllocationTable *link;

    // How many entries the ring holds now.
    std::size_t RecordedCount() const;
    // The index-th recorded entry, the oldest being 0.
    OCIAllocationEntry &Recorded(std::size_t index);
    // The live entry of the block the library knows by the user address; null when none.
    OCIAllocationEntry *Find(const void *userAddress);
    // A new entry for a raw block of size user bytes. A full ring drops its oldest entry, and
    // releases that block when the library had freed it.
    void Record(unsigned char *raw, std::size_t size, bool reallocation, std::uint32_t now);
    // The entry's lines in the log.
    void ReportEntry(const OCIAllocationEntry &entry) const;
    // The format of one event line with the creation time plus the milliseconds from the
    // creation tick to the tick.
    TString FormatEventTime(const char16_t *format, std::uint64_t tick) const;
};

// What stands in for the structured-exception guard of every call. On Linux nothing can recover
// from an access fault inside a foreign library, so the production guard sees none; a test guard
// reports the faults a stand-in library simulates.
class OCIFaultGuard
{
public:
    struct Fault
    {
        std::uint32_t code;
        std::uint32_t accessType; // 0 read, 1 write, 8 execute
        void *address;
    };

    virtual ~OCIFaultGuard() = default;
    // The fault the call just made on this thread raised, if any.
    virtual std::optional<Fault> TakeFault() = 0;
    // A fault the filter refused continues to outer handlers.
    [[noreturn]] virtual void PassOn(const Fault &fault) = 0;
};

// The clock of the tables and the fault filter: a 32-bit millisecond tick count that wraps, and
// the host's local time.
struct OCIDebugClock
{
    std::function<std::uint32_t()> tickCount;
    std::function<DateTime()> localTime;
};

// The proxy the driver-debug switch asks for: every call runs under the fault guard, and the
// client library's memory comes from callbacks that fence each block with guard bytes and record
// it in an allocation table, whose unreleased blocks are reported when the proxy ends.
class OCIDebugProxy : public OCIReleaseProxy
{
public:
    static constexpr std::uint32_t kAccessViolation = 0xC0000005;
    // A fault this many milliseconds after the window began opens a new window.
    static constexpr std::uint32_t kFaultWindow = 10000;
    // Faults counted from here on are never handled.
    static constexpr std::uint32_t kFaultLimit = 5;

    OCIDebugProxy();
    ~OCIDebugProxy() override;

    sword CreateEnvironment(OCIEnv **environment) override;
    void *GetMemoryContext() override { return m_table; }
    bool CheckAllocationGuards(OCIAllocationEntry *entry) override;
    void LogAllocationSummary() override;
    const char16_t *GetDumpFilePath() override { return m_table ? m_table->dumpFilePath : nullptr; }

    // The callbacks handed to the environment; context is the table, or null.
    static void *OCIMemoryAlloc(void *context, std::size_t size);
    static void *OCIMemoryRealloc(void *context, void *userAddress, std::size_t size);
    static void OCIMemoryFree(void *context, void *userAddress);

    // Records the fault, counts it and answers whether it is handled: an access violation while
    // fewer than kFaultLimit faults are counted. information holds the access type, then the address.
    static bool FilterFault(std::uint32_t code, const std::uintptr_t information[2]);
    // Logs the recorded fault of the entry point and throws the proxy's fault exception.
    [[noreturn]] void OnAccessViolation(const TString &entryPoint) const;

    // The guard every later call runs under; null: the production guard.
    static void SetFaultGuardForTesting(std::shared_ptr<OCIFaultGuard> guard);
    // The clock (an empty member: the host's); the fault window restarts at its now, count 0.
    static void SetClockForTesting(OCIDebugClock clock);
    static std::uint32_t GetFaultCountForTesting();

protected:
    sword Invoke(EntryPoint entryPoint, sword (*run)(void *call), void *call) override;

private:
    void MakeDumpFilePath();
    void ReportLeaks();

    OCIAllocationTable *m_table = nullptr;
    DataSourceException m_faultException;
    TString m_names[kEntryPointCount];
};
