/*
 * Runs the client library's calls under a fault guard and supplies its memory from callbacks that
 * fence and record the blocks. CreateEnvironment hands over the callbacks with the proxy's table
 * as context; alloc and realloc add entries to the table's ring, free marks them, and the
 * destructor releases and reports what is left, so the environment must have ended by then. Invoke
 * makes a call, asks the guard for a fault and lets FilterFault decide between an exception and
 * PassOn. Clock, guard and fault window are shared by all proxies under one mutex, while fault
 * details are kept per thread.
 */
#include "connectors/oracle/OCIDebugProxy.h"

#include "connectors/oracle/RecursiveSpinLock.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Different bytes for the three regions show in a memory dump where a user area begins and ends
// and which of its bytes still hold the fill.
constexpr unsigned char kHeadGuard = 'P';
constexpr unsigned char kUserFill = 'I';
constexpr unsigned char kTrailerGuard = 'S';
constexpr std::size_t kGuard = OCIAllocationTable::kGuardWidth;

// The production guard: nothing here catches a fault, so none is ever seen, and one the filter
// refused would end the process.
class PassThroughGuard : public OCIFaultGuard
{
public:
    std::optional<Fault> TakeFault() override { return std::nullopt; }
    [[noreturn]] void PassOn(const Fault &) override { std::abort(); }
};

// Carries the details from FilterFault to OnAccessViolation. The flag is needed because a null
// address with access type 0 is itself a valid record: a read through a null pointer.
struct FaultRecord
{
    void *address = nullptr;
    std::uint32_t accessType = 0;
    bool present = false;
};

// Kept per thread: a fault belongs to the call that raised it, and calls run on many threads.
thread_local FaultRecord t_fault;

struct DebugState
{
    std::mutex mutex;
    OCIDebugClock clock;
    std::shared_ptr<OCIFaultGuard> guard = std::make_shared<PassThroughGuard>();
    std::uint32_t faultCount = 0;
    std::uint32_t windowStart = 0;
    bool windowStarted = false;
};

DebugState &Debug()
{
    // Allocated once and not deleted, so a proxy that ends during static destruction still finds
    // the mutex and the clock.
    static DebugState *state = new DebugState();
    return *state;
}

std::uint32_t HostTickCount()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps to 0 after 4294967295; ticks are
    // subtracted as 32-bit values, which stays right across one wrap.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

std::uint32_t TickCount()
{
    // The clock is copied under the mutex and called after its release. The mutex is not
    // recursive, so code that needs a tick has to fetch it before locking Debug().mutex.
    std::function<std::uint32_t()> ticks;
    {
        std::lock_guard<std::mutex> lock(Debug().mutex);
        ticks = Debug().clock.tickCount;
    }
    return ticks ? ticks() : HostTickCount();
}

DateTime LocalTime()
{
    std::function<DateTime()> now;
    {
        std::lock_guard<std::mutex> lock(Debug().mutex);
        now = Debug().clock.localTime;
    }
    return now ? now() : DateTime::GetLocalTime();
}

// The window starts with the process; here that is the first time a proxy or a fault reads it.
void StartWindowLocked(DebugState &state, std::uint32_t now)
{
    if (state.windowStarted)
        return;
    state.windowStart = now;
    state.windowStarted = true;
}

// The list of every table of the process, under its own lock.
std::mutex &TableListMutex()
{
    static std::mutex *mutex = new std::mutex();
    return *mutex;
}
OCIAllocationTable *s_tableList = nullptr;

// Serialises the memory callbacks of all proxies and the summary, so the ring does not move while
// one of them works on it. Realloc and free take the lookup lock inside it, through Find; keep
// that order.
RecursiveSpinLock s_callbackLock;
RecursiveSpinLock s_lookupLock;

TString PointerText(const void *address)
{
    return TString::number(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)), 16,
        static_cast<int>(sizeof(void *) * 2), u'0')
        .toUpper();
}

std::size_t UserSize(const OCIAllocationEntry &entry)
{
    // entry.end must not be null. A block of 100 user bytes spans 116, and 116 - 16 gives 100
    // back.
    return static_cast<std::size_t>(entry.end - entry.start) - 2 * kGuard;
}

// Days since 1970-01-01 of a Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. 1970-01-01 becomes year 1969, era 4, year 369 of the era, day
    // 306, so day 135080 of the era; 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0, 31, 61, 92 and
    // so on.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t &year, unsigned &month, unsigned &day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365, or they would add up and push late dates
    // into the next year. Day 135080 gives (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

OCILocalTime AsLocalTime(const DateTime &time)
{
    const std::int64_t days =
        DaysFromCivil(time.GetYear(), static_cast<unsigned>(time.GetMonth()), static_cast<unsigned>(time.GetDay()));
    OCILocalTime fields{};
    fields.year = static_cast<std::uint16_t>(time.GetYear());
    fields.month = static_cast<std::uint16_t>(time.GetMonth());
    // Sunday is 0. Adding 11 instead of 4 keeps the sum positive before 1970, where the remainder
    // can be as low as -6: day -1 gives (-1 + 11) % 7 = 3, a Wednesday.
    fields.dayOfWeek = static_cast<std::uint16_t>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    fields.day = static_cast<std::uint16_t>(time.GetDay());
    fields.hour = static_cast<std::uint16_t>(time.GetHour());
    fields.minute = static_cast<std::uint16_t>(time.GetMinute());
    fields.second = static_cast<std::uint16_t>(time.GetSecond());
    fields.milliseconds = static_cast<std::uint16_t>(time.GetMilliseconds());
    return fields;
}

void FillGuards(unsigned char *raw, std::size_t size)
{
    std::memset(raw, kHeadGuard, kGuard);
    std::memset(raw + kGuard + size, kTrailerGuard, kGuard);
}

} // namespace

std::size_t OCIAllocationTable::RecordedCount() const
{
    if (!oldest)
        return 0;
    // Once the first entry is in, equal pointers mean a full ring and not an empty one; the null
    // test above tells the two apart.
    if (next == oldest)
        return kEntryCount;
    return static_cast<std::size_t>(
        (next - oldest + static_cast<std::ptrdiff_t>(kEntryCount)) % static_cast<std::ptrdiff_t>(kEntryCount));
}

OCIAllocationEntry &OCIAllocationTable::Recorded(std::size_t index)
{
    // index must be below RecordedCount(). With the oldest in slot 5440, index 10 is slot 5450 %
    // 5445 = 5.
    return entries[(static_cast<std::size_t>(oldest - entries) + index) % kEntryCount];
}

OCIAllocationEntry *OCIAllocationTable::Find(const void *userAddress)
{
    RecursiveSpinLock::Holder hold(&s_lookupLock);
    const unsigned char *raw = static_cast<const unsigned char *>(userAddress) - kGuard;
    const std::size_t count = RecordedCount();
    for (std::size_t index = 0; index < count; ++index) {
        OCIAllocationEntry &entry = Recorded(index);
        // An entry without an end was reallocated away and must not match, since a later block can
        // have the same start address. A block whose entry the ring has dropped is not found.
        if (entry.start == raw && entry.end)
            return &entry;
    }
    return nullptr;
}

void OCIAllocationTable::Record(unsigned char *raw, std::size_t size, bool reallocation, std::uint32_t now)
{
    if (raw < lowestAddress)
        lowestAddress = raw;
    if (raw > highestAddress)
        highestAddress = raw;
    ++(reallocation ? reallocationCount : allocationCount);
    // When the ring is full, an oldest entry without an end is dropped without a free, because its
    // memory already went through realloc.
    if (!oldest) {
        oldest = next;
    } else if (next == oldest) {
        // A freed block leaves with its entry: nothing can find it any more, and the library is done
        // with it. A live one stays the library's.
        if (oldest->end && oldest->releaseTick)
            std::free(oldest->start);
        *oldest = OCIAllocationEntry{};
        // oldest moves on and next fills the slot it leaves, so the two meet again below and the
        // ring stays full. Slot 5444 is followed by slot 0.
        oldest = oldest + 1 == entries + kEntryCount ? entries : oldest + 1;
    }
    next->start = raw;
    next->end = raw + size + 2 * kGuard;
    next->allocationTick = now;
    next->releaseTick = 0;
    next = next + 1 == entries + kEntryCount ? entries : next + 1;
}

// Arguments %1 to %7 are month, day, year, hour, minute, second and milliseconds. With a creation
// tick of 4294967040 and an event at tick 256, the 32-bit difference is 512, so the event is shown
// 512 ms after the creation time.
TString OCIAllocationTable::FormatEventTime(const char16_t *format, std::uint64_t tick) const
{
    // The tick count wraps every 49.7 days: the distance is taken modulo 2^32.
    const std::uint32_t elapsed = static_cast<std::uint32_t>(tick) - static_cast<std::uint32_t>(creationTick);
    const std::int64_t startMs = (DaysFromCivil(creationTime.year, creationTime.month, creationTime.day) * 86400 +
                                     creationTime.hour * 3600 + creationTime.minute * 60 + creationTime.second) *
            1000 +
        creationTime.milliseconds;
    const std::int64_t eventMs = startMs + elapsed;
    std::int64_t days = eventMs / 86400000;
    std::int64_t rest = eventMs % 86400000;
    // Rounds down for moments before 1970: -1 ms becomes the last millisecond of the day before.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    // The rest of the day is split by division: 45296007 ms gives hour 12, minute 34, second 56
    // and 7 ms.
    const auto field = [](long long value, int width) { return TString::number(value, 10, width, u' '); };
    return TFormatString(format)
        .arg(field(month, 2))
        .arg(field(day, 2))
        .arg(field(year, 4))
        .arg(field(rest / 3600000, 2))
        .arg(field(rest / 60000 % 60, 2))
        .arg(field(rest / 1000 % 60, 0))
        .arg(field(rest % 1000, 3));
}

void OCIAllocationTable::ReportEntry(const OCIAllocationEntry &entry) const
{
    // An entry reallocated away has no end any more: its size is not known.
    const TString size = entry.end ? TString::number(static_cast<unsigned long long>(UserSize(entry))) : u"?";
    LogMessage(TFormatString(u"Allocation %1 of size %2:").arg(PointerText(entry.start + kGuard)).arg(size));
    if (entry.allocationTick == 0) {
        LogMessage(TString(u"\tAllocation time was not set!\n"));
        return;
    }
    LogMessage(FormatEventTime(u"\tallocated on %1/%2/%3 at %4:%5:%6.%7\n", entry.allocationTick));
    if (entry.releaseTick == 0) {
        LogMessage(TString(u"\tallocation not freed yet.\n"));
        return;
    }
    LogMessage(FormatEventTime(
        entry.end ? u"\tfreed on %1/%2/%3 at %4:%5:%6.%7\n" : u"\treallocated on %1/%2/%3 at %4:%5:%6.%7\n",
        entry.releaseTick));
}

OCIDebugProxy::OCIDebugProxy()
    : m_faultException(TString(u"OCI proxy unhandled exception!"), DataSourceExceptionTypes::kGeneral)
{
    m_faultException.SetType(DataSourceExceptionTypes::kLinkFailure);
    for (int slot = 0; slot < kEntryPointCount; ++slot)
        m_names[slot] = TString::fromUtf8(EntryPointName(static_cast<EntryPoint>(slot))).left(63);
    // Read before the lock, because TickCount takes the same mutex.
    const std::uint32_t now = TickCount();
    {
        std::lock_guard<std::mutex> lock(Debug().mutex);
        StartWindowLocked(Debug(), now);
    }
    // Without a table the proxy still works: the callbacks then get a null context, blocks are
    // fenced but not recorded, and the reporting methods return early.
    m_table = new (std::nothrow) OCIAllocationTable();
    if (!m_table)
        return;
    {
        std::lock_guard<std::mutex> lock(TableListMutex());
        m_table->lowestAddress = reinterpret_cast<unsigned char *>(~std::uintptr_t(0));
        m_table->oldest = nullptr;
        m_table->magic = OCIAllocationTable::kMagic;
        m_table->self = m_table;
        m_table->next = m_table->entries;
        m_table->guardWidth = kGuard;
        // This local time and the tick below form the anchor from which FormatEventTime dates an
        // event.
        m_table->creationTime = AsLocalTime(LocalTime());
        m_table->creationTick = now;
        m_table->link = s_tableList;
        s_tableList = m_table;
    }
    MakeDumpFilePath();
}

void OCIDebugProxy::MakeDumpFilePath()
{
    const OCILocalTime &created = m_table->creationTime;
    TString folder = AppConfig::GetInstance().LogGetDefaultDir().String();
    if (!folder.empty() && !folder.endsWith(u"/"))
        folder += u"/";
    const auto digits = [](long long value, int width) { return TString::number(value, 10, width, u'0'); };
    // Created on 2024-03-07 at 09:05 by process 4660, the name is
    // MemDiagDump_20240307_0905_1234_000.bin; the process number is in hexadecimal.
    const TString path = folder + u"MemDiagDump_" + digits(created.year, 4) + digits(created.month, 2) +
        digits(created.day, 2) + u"_" + digits(created.hour, 2) + digits(created.minute, 2) + u"_" +
        TString::number(static_cast<unsigned long long>(::getpid()), 16, 4, u'0') + u"_000.bin";
    std::size_t units = path.size();
    if (units > OCIAllocationTable::kPathUnits - 1) {
        units = OCIAllocationTable::kPathUnits - 1;
        // Never half of a surrogate pair.
        if (path[units - 1] >= 0xD800 && path[units - 1] <= 0xDBFF)
            --units;
        LogMessage(TLog::Warning,
            TFormatString(u"OCIDebugProxy: the dump file path is longer than %1 characters and is cut: %2")
                .arg(TString::number(static_cast<unsigned long long>(OCIAllocationTable::kPathUnits - 1)))
                .arg(path));
    }
    std::memcpy(m_table->dumpFilePath, path.data(), units * sizeof(char16_t));
    m_table->dumpFilePath[units] = u'\0';
    LogMessage(TFormatString(u"OCI base binary dump file pathname: %1").arg(TString(m_table->dumpFilePath)));
}

OCIDebugProxy::~OCIDebugProxy()
{
    if (!m_table)
        return;
    {
        std::lock_guard<std::mutex> lock(TableListMutex());
        for (OCIAllocationTable **link = &s_tableList; *link; link = &(*link)->link) {
            if (*link == m_table) {
                *link = m_table->link;
                break;
            }
        }
        // What the library freed and the ring still kept goes back first: the proxy ends with the
        // process. The report then releases what it never freed.
        const std::size_t count = m_table->RecordedCount();
        for (std::size_t index = 0; index < count; ++index) {
            OCIAllocationEntry &entry = m_table->Recorded(index);
            // The end test leaves out blocks reallocated away. ReportLeaks skips entries with a
            // release tick, so nothing freed here is freed again there.
            if (entry.end && entry.releaseTick)
                std::free(entry.start);
        }
        ReportLeaks();
    }
    delete m_table;
}

void OCIDebugProxy::ReportLeaks()
{
    const std::size_t count = m_table->RecordedCount();
    bool reported = false;
    const std::uint32_t now = TickCount();
    for (std::size_t index = 0; index < count; ++index) {
        OCIAllocationEntry &entry = m_table->Recorded(index);
        if (!entry.end || entry.releaseTick != 0)
            continue;
        if (!reported) {
            LogMessage(TString(48, u'*'));
            LogMessage(TString(u"The following allocations were not freed by OCI!"));
            reported = true;
        }
        // Reported before the release tick is set; afterwards the entry would read as freed by the
        // library.
        m_table->ReportEntry(entry);
        std::free(entry.start);
        entry.releaseTick = now;
    }
    if (!reported)
        return;
    LogMessage(TString(u"***** End of allocations not freed by OCI *****"));
    LogMessage(TString(47, u'*'));
}

sword OCIDebugProxy::CreateEnvironment(OCIEnv **environment)
{
    // The context pointer comes back as the first argument of the callbacks, which is how they
    // reach this proxy's table. Character set and national character set are both UTF-16.
    const sword status = OCIEnvNlsCreate(environment, kEnvironmentMode, GetMemoryContext(), &OCIMemoryAlloc,
        &OCIMemoryRealloc, &OCIMemoryFree, 0, nullptr, OCI_UTF16ID, OCI_UTF16ID);
    if (status == OCI_ERROR) {
        LogMessage(TLog::Warning, u"OCIWrapper:  OCIEnvNlsCreate (debug) unexpectedly failed.");
        throw DataSourceException(LookupTStr(0), DataSourceExceptionTypes::kGeneral);
    }
    return status;
}

void *OCIDebugProxy::OCIMemoryAlloc(void *context, std::size_t size)
{
    RecursiveSpinLock::Holder hold(&s_callbackLock);
    // size + 16 must not wrap, or a tiny block would be returned for a huge request.
    if (size > SIZE_MAX - 2 * kGuard)
        return nullptr;
    // 100 bytes asked for take 116: user area from raw + 8, trailer from raw + 108. A request for
    // 0 still gets an address of its own.
    auto *raw = static_cast<unsigned char *>(std::malloc(size + 2 * kGuard));
    if (!raw)
        return nullptr;
    FillGuards(raw, size);
    std::memset(raw + kGuard, kUserFill, size);
    if (auto *table = static_cast<OCIAllocationTable *>(context))
        table->Record(raw, size, false, TickCount());
    return raw + kGuard;
}

void *OCIDebugProxy::OCIMemoryRealloc(void *context, void *userAddress, std::size_t size)
{
    RecursiveSpinLock::Holder hold(&s_callbackLock);
    auto *table = static_cast<OCIAllocationTable *>(context);
    OCIAllocationEntry *old = table && userAddress ? table->Find(userAddress) : nullptr;
    if (size > SIZE_MAX - 2 * kGuard)
        return nullptr;
    unsigned char *oldRaw = userAddress ? static_cast<unsigned char *>(userAddress) - kGuard : nullptr;
    // A null oldRaw makes realloc allocate afresh. On failure the old block stays valid, which is
    // why its entry is not touched until after the check.
    auto *raw = static_cast<unsigned char *>(std::realloc(oldRaw, size + 2 * kGuard));
    if (!raw)
        return nullptr;
    std::memset(raw, kHeadGuard, kGuard);
    const std::uint32_t now = TickCount();
    // The old size must be read before end is cleared. Growing from 10 to 24 bytes fills offsets
    // 10 to 23, which also wipes the old trailer. Without an entry the old size is unknown and
    // nothing is filled.
    if (old && old->end) {
        const std::size_t oldSize = UserSize(*old);
        if (size > oldSize)
            std::memset(raw + kGuard + oldSize, kUserFill, size - oldSize);
        // Closed before Record runs: a full ring may drop this very entry, and with no end its
        // start is not passed to free a second time.
        old->releaseTick = now;
        old->end = nullptr;
    }
    std::memset(raw + kGuard + size, kTrailerGuard, kGuard);
    if (table)
        table->Record(raw, size, true, now);
    return raw + kGuard;
}

void OCIDebugProxy::OCIMemoryFree(void *context, void *userAddress)
{
    RecursiveSpinLock::Holder hold(&s_callbackLock);
    if (!userAddress)
        return;
    auto *table = static_cast<OCIAllocationTable *>(context);
    if (!table) {
        // Without a table nothing can report the block: it goes back at once.
        std::free(static_cast<unsigned char *>(userAddress) - kGuard);
        return;
    }
    // The block stays allocated, so that its address is not handed out again while its entry can
    // be found.
    if (OCIAllocationEntry *entry = table->Find(userAddress)) {
        // This is a mark; the memory goes back when Record drops the entry or the proxy ends.
        entry->releaseTick = TickCount();
        ++table->freeCount;
    }
}

bool OCIDebugProxy::CheckAllocationGuards(OCIAllocationEntry *entry)
{
    // False also stands for a check that could not be made, so it does not prove damage.
    if (!IsDebugProxy() || !m_table || !entry || !entry->end)
        return false;
    for (std::size_t offset = 0; offset < kGuard; ++offset) {
        // The head is read forwards and the trailer backwards: offset 0 is the last trailer byte,
        // offset 7 the first.
        if (entry->start[offset] != kHeadGuard || entry->end[-1 - static_cast<std::ptrdiff_t>(offset)] != kTrailerGuard)
            return false;
    }
    return true;
}

void OCIDebugProxy::LogAllocationSummary()
{
    if (!IsDebugProxy() || !m_table || m_table->RecordedCount() == 0)
        return;
    // Holds off the callbacks while the entries are listed; the count is read again under the
    // lock.
    RecursiveSpinLock::Holder hold(&s_callbackLock);
    LogMessage(TString(36, u'='));
    LogMessage(TString(u"Summary for OCI all env allocations:\n"));
    const std::size_t count = m_table->RecordedCount();
    for (std::size_t index = 0; index < count; ++index)
        m_table->ReportEntry(m_table->Recorded(index));
    LogMessage(TString(u"End of summary for OCI all env allocations."));
    LogMessage(TString(43, u'=') + u"\n");
}

bool OCIDebugProxy::FilterFault(std::uint32_t code, const std::uintptr_t information[2])
{
    t_fault.accessType = static_cast<std::uint32_t>(information[0]);
    t_fault.address = reinterpret_cast<void *>(information[1]);
    t_fault.present = true;
    const std::uint32_t now = TickCount();
    DebugState &state = Debug();
    std::lock_guard<std::mutex> lock(state.mutex);
    StartWindowLocked(state, now);
    // Counted before the window is looked at, and whatever the code is. Starting from 0 within one
    // window, access violations 1 to 4 are handled and the fifth is refused.
    ++state.faultCount;
    // Unsigned subtraction stays right when the tick wraps. Exactly 10000 ms is still the old
    // window. With 3 faults counted, a late fourth resets the count to 0 and can be handled; with
    // 4 counted, a late fifth reaches the limit and is refused.
    if (now - state.windowStart > kFaultWindow) {
        state.windowStart = now;
        // A count that reached the limit stays: the process has faulted too often to go on.
        if (state.faultCount < kFaultLimit)
            state.faultCount = 0;
    }
    return state.faultCount < kFaultLimit && code == kAccessViolation;
}

void OCIDebugProxy::OnAccessViolation(const TString &entryPoint) const
{
    TString message;
    if (t_fault.present) {
        const TString address = PointerText(t_fault.address);
        switch (t_fault.accessType) {
        case 0:
            message = TFormatString(u"OCIProxy: function %1 attempted to read from the inaccessible 0x%2 address!")
                          .arg(entryPoint)
                          .arg(address);
            break;
        case 1:
            message = TFormatString(u"OCIProxy: function %1 attempted to write to the inaccessible 0x%2 address!")
                          .arg(entryPoint)
                          .arg(address);
            break;
        case 8:
            message = TFormatString(
                u"OCIProxy: function %1 attempted to execute the inaccessible 0x%2 address (DEP violation)!")
                          .arg(entryPoint)
                          .arg(address);
            break;
        default:
            message = TFormatString(u"OCIProxy: function %1 caused an AV at 0x%2 address, type flag %3!")
                          .arg(entryPoint)
                          .arg(address)
                          .arg(TString::number(static_cast<unsigned long long>(t_fault.accessType)));
            break;
        }
    } else {
        message = TFormatString(u"OCIProxy: function %1 threw an unhandled access violation!").arg(entryPoint);
    }
    LogMessage(TLog::Warning, message);
    // Cleared before the throw, so a later fault on this thread cannot be logged with these
    // details.
    t_fault = FaultRecord{};
    DataSourceException thrown(m_faultException);
    thrown.SetType(DataSourceExceptionTypes::kLinkFailure);
    throw thrown;
}

sword OCIDebugProxy::Invoke(EntryPoint entryPoint, sword (*run)(void *call), void *call)
{
    std::shared_ptr<OCIFaultGuard> guard;
    {
        std::lock_guard<std::mutex> lock(Debug().mutex);
        // The shared reference keeps this guard alive if another one is installed during the call;
        // the mutex is free while the library runs.
        guard = Debug().guard;
    }
    const sword status = run(call);
    const std::optional<OCIFaultGuard::Fault> fault = guard->TakeFault();
    if (!fault)
        return status;
    const std::uintptr_t information[2] = {fault->accessType, reinterpret_cast<std::uintptr_t>(fault->address)};
    // PassOn does not return, so what reaches the throw below is a handled fault.
    if (!FilterFault(fault->code, information))
        guard->PassOn(*fault);
    OnAccessViolation(m_names[entryPoint]);
}

void OCIDebugProxy::SetFaultGuardForTesting(std::shared_ptr<OCIFaultGuard> guard)
{
    std::lock_guard<std::mutex> lock(Debug().mutex);
    Debug().guard = guard ? std::move(guard) : std::make_shared<PassThroughGuard>();
}

void OCIDebugProxy::SetClockForTesting(OCIDebugClock clock)
{
    // Taken from the new clock, since TickCount would still ask the old one, and before clock is
    // moved away.
    const std::uint32_t now = clock.tickCount ? clock.tickCount() : HostTickCount();
    std::lock_guard<std::mutex> lock(Debug().mutex);
    Debug().clock = std::move(clock);
    Debug().windowStart = now;
    Debug().windowStarted = true;
    Debug().faultCount = 0;
}

std::uint32_t OCIDebugProxy::GetFaultCountForTesting()
{
    std::lock_guard<std::mutex> lock(Debug().mutex);
    return Debug().faultCount;
}
