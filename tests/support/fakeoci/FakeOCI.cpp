// The stand-in client library: the 31 entry points the connector calls, following the published
// C call interface, over a small in-memory Oracle that tests script through the FakeOCI_* controls.
// Standard library only, and no project library: the connector's platform singletons must not
// exist twice in a process.

#include "platform/oci/OCIDefs.h"
#include "tests/support/fakeoci/FakeOCIControls.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Tests fill one process-wide Script through the controls, and every entry point first passes
// through Enter, which counts the call and may answer with a scripted status. A statement is
// prepared, then executed against the scripted prefixes, the insert recorder or the stored
// queries. Query rows are fetched as text cells converted into the buffers its defines name, while
// inserts go the other way, from bind buffers into recorded batches that tests read back as text.
// One non-recursive mutex guards the script, so Make, Destroy and Remember, which lock it
// themselves, must be called without it held.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Turns a test's UTF-8 literal into the UTF-16 units the connector exchanges with the library. A
// null pointer gives an empty string, the same result as "".
std::u16string Utf16(const char *utf8)
{
    std::u16string out;
    if (!utf8)
        return out;
    const std::string text(utf8);
    for (std::size_t at = 0; at < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        char32_t code = lead;
        // The lead byte tells how many continuation bytes follow, and the shifted mask strips its
        // length bits. For C3 A9, extra is 1, the mask is 0x1F, the lead leaves 3, and (3 << 6) |
        // 0x29 gives 0xE9.
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (extra)
            code = lead & (0x3F >> extra);
        // The size test stops a sequence cut off by the end of the string from reading past it;
        // the code is then built from the bytes present.
        for (int index = 1; index <= extra && at + index < text.size(); ++index)
            code = (code << 6) | (static_cast<unsigned char>(text[at + index]) & 0x3F);
        at += extra + 1;
        // Codes above the 16-bit range need a surrogate pair. 0x1F600 becomes 0xF600 after the
        // subtraction, whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// The way back from Utf16, used when tests read executed statements and bound text.
std::string Utf8(const std::u16string &text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t code = text[at];
        // A high surrogate takes the following unit with it, and ++at keeps the loop from encoding
        // that unit again. As the last unit of the text it has no partner and is encoded alone in
        // three bytes.
        if (code >= 0xD800 && code < 0xDC00 && at + 1 < text.size()) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++at] - 0xDC00);
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// Lengths in the call interface are in bytes, while strings here count 16-bit units, so 8 bytes
// give 4 units and a leftover odd byte is dropped. The text needs no NUL, and memcpy puts no
// alignment demand on the caller's pointer.
std::u16string FromBytes(const OraText *text, std::size_t bytes)
{
    if (!text)
        return std::u16string();
    std::u16string out(bytes / 2, u'\0');
    std::memcpy(out.data(), text, out.size() * 2);
    return out;
}

// Folds a to z only, so comparisons made with it stay case-sensitive for letters outside ASCII.
std::u16string Upper(std::u16string text)
{
    for (char16_t &ch : text) {
        if (ch >= u'a' && ch <= u'z')
            ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
    return text;
}

struct Column
{
    std::u16string name;
    // The test's own description of the column, copied as it stands. Its name pointer still refers
    // to the test's text; attribute reads use the converted name above instead.
    FakeOCI_Column spec{};
};

struct Query
{
    std::vector<Column> columns;
    // Cells stay text until a fetch converts them to the type of the define, so one scripted query
    // can serve different define types. An empty optional is SQL NULL, which is distinct from an
    // empty string.
    std::vector<std::vector<std::optional<std::string>>> rows;
    FakeOCI_QueryOptions options{};
};

struct Table
{
    bool isView = false;
    std::vector<Column> columns;
    // What OCIAttrGet reports as the number of columns. It is independent of columns.size(), so a
    // test can make the two disagree.
    int reportedCount = 0;
};

// One executed INSERT: a row for each iteration, and in it a value for each bind in order of
// position.
struct Batch
{
    std::vector<std::vector<std::optional<std::string>>> rows;
};

struct Failure
{
    // When this is OCI_ERROR, the ora number goes to the error handle as well; with another status
    // the number is not used.
    sword status;
    sb4 ora;
};

// Everything the tests script and everything they can observe, shared by all environments in the
// process.
struct Script
{
    // Guards the fields below. Fail does not lock it and may run while it is held.
    std::mutex mutex;
    // Signalled when a statement becomes held, when held statements are released and when a break
    // arrives. Both FakeOCI_WaitHeld and a held execute wait on it, hence notify_all rather than
    // notify_one.
    std::condition_variable changed;
    std::set<std::u16string> services;
    std::map<std::u16string, std::u16string> users;
    bool externalUser = false;
    sword envStatus = OCI_SUCCESS;
    bool breakFails = false;
    // Keyed by the exact statement text. Executed statements keep pointers into this map, which
    // std::map leaves valid when other entries are added.
    std::map<std::u16string, Query> queries;
    std::map<std::u16string, Table> tables;
    std::vector<Batch> batches;
    // Every statement executed, in order.
    std::vector<std::u16string> executed;
    // Statements that begin with a prefix: run as commands without rows (0), or refused (an ORA
    // number); the longest prefix that matches decides.
    std::map<std::u16string, int> prefixAnswers;
    // At most one waiting failure for an entry point, keyed by its name; Enter removes it on use.
    std::map<std::string, Failure> failures;
    // Counts calls that were answered by a scripted failure or a simulated fault too.
    std::map<std::string, int> calls;
    // Latest value recorded by Remember under names such as "prefetch" or "iterations".
    std::map<std::string, unsigned> last;
    // The length of each descriptor array handed out, by its address.
    std::map<void **, ub4> arrays;
    // How many executes are blocked right now. The two counters after it only grow between resets,
    // and a blocked execute compares them with the values it saw on entry.
    int held = 0;
    int releases = 0;
    int breaks = 0;
    // Counts environments, descriptors, defines, binds and parameters as well as plain handles:
    // Make and OCIEnvNlsCreate raise it, Destroy lowers it.
    int liveHandles = 0;
    // A simulated access fault: armed for the next entry point called, then raised by it until a
    // guard takes it.
    bool faultArmed = false;
    int faultKind = 0;
    void *faultAddress = nullptr;
    bool faultRaised = false;
};

// The Script is allocated once and not deleted, so calls made while other static objects are being
// destroyed at exit still find it alive. Initialization of the local static is thread-safe.
Script &State()
{
    static Script *script = new Script();
    return *script;
}

struct Env;

// Every handle and descriptor starts with its kind and the environment it lives in.
struct Handle
{
    explicit Handle(ub4 kindValue, Env *environment) : kind(kindValue), env(environment) { }
    // Destroy ends each object through a Handle pointer, so the destructor must be virtual for the
    // strings and maps of derived types to be released.
    virtual ~Handle() = default;
    ub4 kind;
    Env *env;
};

// Marks the column list of a describe. Callers pass it as OCI_DTYPE_PARAM like any parameter, so
// this separate kind is how OCIParamGet tells the list from a single column. OCIDescriptorFree
// refuses the list for the same reason.
constexpr ub4 kParamList = 1000;

struct Env : Handle
{
    // An environment is its own environment, which lets Destroy find the memory callbacks in the
    // same way for every handle.
    Env() : Handle(OCI_HTYPE_ENV, this) { }
    void *context = nullptr;
    OCIMallocFn allocate = nullptr;
    OCIFreeFn release = nullptr;
    // Handles that die with the environment. Defines, binds and the results of a describe are
    // taken out after creation, because a statement or describe handle owns them.
    std::set<Handle *> children;
};

struct Err : Handle
{
    using Handle::Handle;
    // Zero means there is no error, and OCIErrorGet then answers OCI_NO_DATA.
    sb4 code = 0;
    std::u16string text;
    // When false, OCIErrorGet fills the whole buffer and leaves out the NUL.
    bool terminate = true;
};

struct Server : Handle
{
    using Handle::Handle;
    bool attached = false;
};

struct Session : Handle
{
    using Handle::Handle;
    std::u16string user;
    std::u16string password;
    // Tells a user name that was set, even to empty text, from one never set; OCISessionBegin
    // records it for tests.
    bool userSet = false;
};

// Refers to a server and a session without owning them, except when OCILogon made all three, in
// which case OCILogoff frees them together.
struct SvcCtx : Handle
{
    using Handle::Handle;
    Server *server = nullptr;
    Session *session = nullptr;
    // Set by a successful OCISessionBegin; OCIStmtExecute refuses to run without it.
    bool begun = false;
};

struct Param : Handle
{
    using Handle::Handle;
    // A copy, so the name pointer that OCIAttrGet hands out lives as long as this parameter,
    // whatever happens to the statement.
    Column column;
    bool explicitDescribe = false;
    // A table's or view's object parameter, and its list of columns.
    const Table *table = nullptr;
    Param *list = nullptr;
};

struct Describe : Handle
{
    using Handle::Handle;
    // The latest result, owned together with its list and freed by the next describe or with this
    // handle.
    Param *object = nullptr;
};

struct Define : Handle
{
    using Handle::Handle;
    // The buffers belong to the caller and must stay valid through each fetch that writes to them.
    // Size is both the room for one element and the distance to the next.
    void *value = nullptr;
    sb4 size = 0;
    ub2 type = 0;
    sb2 *indicators = nullptr;
    ub2 *lengths = nullptr;
};

struct Bind : Handle
{
    using Handle::Handle;
    ub4 position = 0;
    // Only addresses are kept here: the caller's data is read at execute, so it may be filled in
    // after the bind but must still exist then.
    unsigned char *value = nullptr;
    sb4 size = 0;
    ub2 type = 0;
    sb2 *indicators = nullptr;
    ub2 *lengths = nullptr;
    ub4 maxElements = 0;
    // Distances in bytes between the values, indicators and lengths of neighbouring rows.
    ub4 valueSkip = 0;
    ub4 indicatorSkip = 0;
    ub4 lengthSkip = 0;
};

struct Stmt : Handle
{
    using Handle::Handle;
    std::u16string sql;
    // Points into Script::queries and is set by a successful execute of a scripted query. It must
    // not be used after FakeOCI_Reset has cleared the map.
    const Query *query = nullptr;
    bool executed = false;
    // Index of the first row the next fetch delivers; each execute of a query puts it back to 0.
    std::size_t nextRow = 0;
    ub4 rowsFetched = 0;
    // Keyed by position counted from 1, so column index 0 looks up key 1.
    std::map<ub4, Define *> defines;
    std::vector<Bind *> binds;
};

struct DateTime : Handle
{
    using Handle::Handle;
    sb2 year = 1;
    ub1 month = 1, day = 1, hour = 0, minute = 0, second = 0;
    ub4 fraction = 0;
};

struct Interval : Handle
{
    using Handle::Handle;
    sb4 years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
};

// Handles come from the environment's memory callbacks when it was given them.
template<typename T>
T *Make(Env *env, ub4 kind)
{
    // Without an allocation callback the memory comes from the global operator new; Destroy makes
    // the matching choice from env->release, so the two callbacks must be given or left out
    // together.
    void *memory = env && env->allocate ? env->allocate(env->context, sizeof(T)) : ::operator new(sizeof(T));
    T *handle = new (memory) T(kind, env);
    if (env)
        env->children.insert(handle);
    // Taken only for the counter, after the callback and the insertion into children. Handles of
    // one environment must therefore not be made or freed on two threads at once.
    std::lock_guard<std::mutex> lock(State().mutex);
    ++State().liveHandles;
    return handle;
}

void Destroy(Handle *handle);

// Each Destroy takes the mutex for itself, and clearing the containers afterwards leaves no
// dangling pointers in the statement.
void DestroyStatementParts(Stmt *stmt)
{
    for (auto &entry : stmt->defines)
        Destroy(entry.second);
    stmt->defines.clear();
    for (Bind *bind : stmt->binds)
        Destroy(bind);
    stmt->binds.clear();
}

// Frees a handle and what it owns: parts first, then its entry in the environment, then the object
// and its memory. Null is accepted, which callers rely on for optional parts.
void Destroy(Handle *handle)
{
    if (!handle)
        return;
    Env *env = handle->env;
    if (handle->kind == OCI_HTYPE_STMT)
        DestroyStatementParts(static_cast<Stmt *>(handle));
    // The described object and its column list are not among the environment's children, so they
    // have to go with their describe handle.
    if (handle->kind == OCI_HTYPE_DESCRIBE) {
        Describe *describe = static_cast<Describe *>(handle);
        if (describe->object) {
            Destroy(describe->object->list);
            Destroy(describe->object);
        }
    }
    if (env && env != handle)
        env->children.erase(handle);
    // Copied before the destructor runs, because for an environment env and handle are the same
    // object and its fields are gone afterwards.
    OCIFreeFn release = env ? env->release : nullptr;
    void *context = env ? env->context : nullptr;
    handle->~Handle();
    if (release)
        release(context, handle);
    else
        ::operator delete(handle);
    std::lock_guard<std::mutex> lock(State().mutex);
    --State().liveHandles;
}

void DestroyEnvironment(Env *env)
{
    // Statements first: they own their defines and binds, which are children too.
    while (!env->children.empty()) {
        Handle *child = *env->children.begin();
        for (Handle *candidate : env->children) {
            if (candidate->kind == OCI_HTYPE_STMT || candidate->kind == OCI_HTYPE_DESCRIBE) {
                child = candidate;
                break;
            }
        }
        Destroy(child);
    }
    Destroy(env);
}

// The texts of the errors the stand-in raises.
const char *OraText_(sb4 ora)
{
    // A null result makes Fail compose a generic text, so other ORA numbers can be scripted
    // without adding a case here.
    switch (ora) {
    case 28:
        return "ORA-00028: your session has been killed";
    case 942:
        return "ORA-00942: table or view does not exist";
    case 1013:
        return "ORA-01013: user requested cancel of current operation";
    case 1017:
        return "ORA-01017: invalid username/password; logon denied";
    case 1406:
        return "ORA-01406: fetched column value was truncated";
    case 3113:
        return "ORA-03113: end-of-file on communication channel";
    case 4043:
        return "ORA-04043: object does not exist";
    case 12514:
        return "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor";
    case 24334:
        return "ORA-24334: no descriptor for this position";
    case 29275:
        return "ORA-29275: partial multibyte character";
    default:
        return nullptr;
    }
}

// Stores the error for a later OCIErrorGet and returns OCI_ERROR, so callers can write it as their
// return expression. A null error handle loses the number and text but not the status.
sword Fail(OCIError *error, sb4 ora)
{
    if (Err *err = reinterpret_cast<Err *>(error)) {
        err->code = ora;
        const char *text = OraText_(ora);
        // Declared outside the inner block because text may point to it until Utf16 has copied it.
        // Number 3114, for example, gives "ORA-03114: scripted failure".
        char fallback[64];
        if (!text) {
            std::snprintf(fallback, sizeof fallback, "ORA-%05d: scripted failure", static_cast<int>(ora));
            text = fallback;
        }
        err->text = Utf16(text);
        // Undoes an unterminated record set earlier through FakeOCI_SetError, so ordinary errors
        // end in a NUL again.
        err->terminate = true;
    }
    return OCI_ERROR;
}

// Counts the call and returns a scripted failure when one waits for this entry point.
std::optional<sword> Enter(const char *function, OCIError *error)
{
    Script &script = State();
    std::lock_guard<std::mutex> lock(script.mutex);
    ++script.calls[function];
    // A fault comes before a scripted failure and leaves that failure waiting for the next call of
    // the same function.
    if (script.faultArmed) {
        // The call stops where a real one would have faulted.
        script.faultArmed = false;
        script.faultRaised = true;
        return OCI_INVALID_HANDLE;
    }
    auto found = script.failures.find(function);
    if (found == script.failures.end())
        return std::nullopt;
    // Copied before the erase, which destroys the map's element. The failure is used once, so a
    // retry of the same call goes through.
    const Failure failure = found->second;
    script.failures.erase(found);
    if (failure.status == OCI_ERROR)
        return Fail(error, failure.ora);
    return failure.status;
}

// A macro, since the return must leave the entry point itself. The entry points that have no error
// handle pass nullptr, and a scripted OCI_ERROR then sets no text for OCIErrorGet to report.
#define FAKE_ENTER(name, error)                                                                                        \
    if (std::optional<sword> scripted = Enter(name, static_cast<OCIError *>(error)))                                   \
        return *scripted;

// Locks the mutex, so entry points call it before they take their own lock; calling it later would
// block the thread on itself.
void Remember(const char *what, unsigned value)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().last[what] = value;
}

// Appends the numbers of a date, timestamp or interval: "2024-03-05 10:20:30" gives 2024, 3, 5,
// 10, 20, 30. A minus sign counts as a separator, so values come out unsigned. Digits after a
// point are a plain integer: ".5" gives 5, ".500000000" gives 500000000.
bool ParseInts(const std::string &text, std::vector<long long> &out)
{
    const char *at = text.data();
    const char *end = text.data() + text.size();
    while (at < end) {
        while (at < end && (*at == '-' || *at == ' ' || *at == ':' || *at == '.' || *at == '+'))
            ++at;
        if (at >= end)
            break;
        long long value = 0;
        auto result = std::from_chars(at, end, value);
        // Another character, such as a T between date and time, or a number too large stops the
        // parse. The numbers found before it stay in out.
        if (result.ec != std::errc())
            return false;
        out.push_back(value);
        at = result.ptr;
    }
    return true;
}

// Writes one cell into the define's element; true when a text value was cut.
bool Deliver(Define *define, std::size_t element, const std::optional<std::string> &cell)
{
    // Both arrays must exist, because a reference into each is taken for every element, NULL cells
    // included.
    sb2 &indicator = define->indicators[element];
    ub2 &length = define->lengths[element];
    unsigned char *target =
        static_cast<unsigned char *>(define->value) + element * static_cast<std::size_t>(define->size);
    // For NULL only the indicator is written; value and length keep whatever the buffer held
    // before, so a reader must check the indicator first.
    if (!cell) {
        indicator = -1;
        return false;
    }
    indicator = 0;
    std::vector<long long> parts;
    switch (define->type) {
    case SQLT_STR: {
        const std::u16string text = Utf16(cell->c_str());
        // One unit is kept for the NUL. With a size of 8 bytes the capacity is 3, so "abcde"
        // arrives as "abc" with length 6, and the indicator gives the full 10 bytes. The size must
        // be at least 2.
        const std::size_t capacity = static_cast<std::size_t>(define->size) / 2 - 1;
        const std::size_t units = std::min(capacity, text.size());
        std::memcpy(target, text.data(), units * 2);
        reinterpret_cast<char16_t *>(target)[units] = u'\0';
        length = static_cast<ub2>(units * 2);
        if (text.size() > capacity) {
            const std::size_t bytes = text.size() * 2;
            // A cut value reports its full byte length in the indicator, which is a signed 16-bit
            // number. Lengths that do not fit in it are given as -2.
            indicator = bytes > 32767 ? static_cast<sb2>(-2) : static_cast<sb2>(bytes);
            return true;
        }
        return false;
    }
    case SQLT_BDOUBLE: {
        double value = 0;
        // A cell that does not parse leaves the value at 0, and the same holds for the integer
        // cases below.
        std::from_chars(cell->data(), cell->data() + cell->size(), value);
        std::memcpy(target, &value, sizeof value);
        length = sizeof value;
        return false;
    }
    case SQLT_INT: {
        sb4 value = 0;
        std::from_chars(cell->data(), cell->data() + cell->size(), value);
        std::memcpy(target, &value, sizeof value);
        length = sizeof value;
        return false;
    }
    case SQLT_UIN: {
        ub4 value = 0;
        std::from_chars(cell->data(), cell->data() + cell->size(), value);
        std::memcpy(target, &value, sizeof value);
        length = sizeof value;
        return false;
    }
    case SQLT_ODT: {
        ParseInts(*cell, parts);
        // Missing parts become 0, so a cell with a date alone means midnight, and surplus parts
        // are dropped. The fixed size makes the indexing below valid.
        parts.resize(6, 0);
        OCIDate date{};
        date.OCIDateYYYY = static_cast<sb2>(parts[0]);
        date.OCIDateMM = static_cast<ub1>(parts[1]);
        date.OCIDateDD = static_cast<ub1>(parts[2]);
        date.OCIDateTime = {static_cast<ub1>(parts[3]), static_cast<ub1>(parts[4]), static_cast<ub1>(parts[5])};
        std::memcpy(target, &date, sizeof date);
        length = sizeof date;
        return false;
    }
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_LTZ: {
        ParseInts(*cell, parts);
        parts.resize(7, 0);
        // For timestamps the buffer holds a descriptor pointer, which must already be allocated;
        // the parts are written through it. The length entry is not touched, here or for
        // intervals.
        DateTime *value = *reinterpret_cast<DateTime **>(target);
        value->year = static_cast<sb2>(parts[0]);
        value->month = static_cast<ub1>(parts[1]);
        value->day = static_cast<ub1>(parts[2]);
        value->hour = static_cast<ub1>(parts[3]);
        value->minute = static_cast<ub1>(parts[4]);
        value->second = static_cast<ub1>(parts[5]);
        value->fraction = static_cast<ub4>(parts[6]);
        return false;
    }
    case SQLT_INTERVAL_YM: {
        ParseInts(*cell, parts);
        parts.resize(2, 0);
        Interval *value = *reinterpret_cast<Interval **>(target);
        value->years = static_cast<sb4>(parts[0]);
        value->months = static_cast<sb4>(parts[1]);
        return false;
    }
    case SQLT_INTERVAL_DS: {
        ParseInts(*cell, parts);
        parts.resize(5, 0);
        Interval *value = *reinterpret_cast<Interval **>(target);
        value->days = static_cast<sb4>(parts[0]);
        value->hours = static_cast<sb4>(parts[1]);
        value->minutes = static_cast<sb4>(parts[2]);
        value->seconds = static_cast<sb4>(parts[3]);
        value->fraction = static_cast<sb4>(parts[4]);
        return false;
    }
    // Other types get indicator 0 and no data.
    default:
        return false;
    }
}

// The bound value of one row as text, the way the server would store it.
std::optional<std::string> Received(const Bind *bind, ub4 row)
{
    // Strides are in bytes, so the address is computed on unsigned char pointers. With an
    // indicatorSkip of 64, the indicator of row 2 lies 128 bytes after the first. Widening to
    // size_t keeps large products from wrapping at 32 bits.
    const sb2 indicator = *reinterpret_cast<const sb2 *>(reinterpret_cast<const unsigned char *>(bind->indicators) +
        row * static_cast<std::size_t>(bind->indicatorSkip));
    if (indicator == -1)
        return std::nullopt;
    const unsigned char *value = bind->value + row * static_cast<std::size_t>(bind->valueSkip);
    const ub2 length = *reinterpret_cast<const ub2 *>(
        reinterpret_cast<const unsigned char *>(bind->lengths) + row * static_cast<std::size_t>(bind->lengthSkip));
    char text[96];
    switch (bind->type) {
    case SQLT_STR: {
        // The length is in bytes. The loop below drops trailing NULs, so a length that includes
        // the terminator gives the same text: 6 bytes holding "ab" and a NUL become "ab".
        std::u16string units(length / 2, u'\0');
        std::memcpy(units.data(), value, units.size() * 2);
        while (!units.empty() && units.back() == u'\0')
            units.pop_back();
        return Utf8(units);
    }
    case SQLT_INT: {
        sb4 number;
        std::memcpy(&number, value, sizeof number);
        return std::to_string(number);
    }
    case SQLT_UIN: {
        ub4 number;
        std::memcpy(&number, value, sizeof number);
        return std::to_string(number);
    }
    case SQLT_BDOUBLE: {
        double number;
        std::memcpy(&number, value, sizeof number);
        // Without a format, to_chars gives the shortest text that reads back as the same double,
        // so 0.1 is recorded as "0.1". It writes no NUL, so the string is built from the end
        // pointer.
        auto result = std::to_chars(text, text + sizeof text, number);
        return std::string(text, result.ptr);
    }
    case SQLT_ODT: {
        OCIDate date;
        std::memcpy(&date, value, sizeof date);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.OCIDateYYYY, date.OCIDateMM,
            date.OCIDateDD, date.OCIDateTime.OCITimeHH, date.OCIDateTime.OCITimeMI, date.OCIDateTime.OCITimeSS);
        return std::string(text);
    }
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_LTZ: {
        // The bound buffer holds a descriptor pointer, and the text takes what
        // OCIDateTimeConstruct stored there. The fraction is padded to nine digits: 5000000 is
        // recorded as ".005000000".
        const DateTime *dateTime = *reinterpret_cast<DateTime *const *>(value);
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%09u", dateTime->year, dateTime->month,
            dateTime->day, dateTime->hour, dateTime->minute, dateTime->second, dateTime->fraction);
        return std::string(text);
    }
    default:
        // Marks a bind type that has no text form here, so a test sees the mark instead of a
        // plausible value.
        return std::string("?");
    }
}

// Converts each name once, up front, because OCIAttrGet hands out pointers to stored UTF-16 text.
// A count of 0 gives an empty list without reading the array.
std::vector<Column> ColumnsOf(const FakeOCI_Column *columns, int count)
{
    std::vector<Column> out;
    for (int index = 0; index < count; ++index)
        out.push_back(Column{Utf16(columns[index].name), columns[index]});
    return out;
}

// Decides whether a column reports a character set id and form or zeros.
bool IsText(int rawType)
{
    return rawType == SQLT_CHR || rawType == SQLT_STR || rawType == SQLT_VCS || rawType == SQLT_AFC ||
        rawType == SQLT_AVC || rawType == SQLT_VST;
}

// The type T decides how many bytes are written to the caller's variable, so callers cast to the
// exact width of each attribute. A wider type would write beyond the variable, a narrower one
// would leave part of it unset. The size pointer may be null.
template<typename T>
void Put(void *attribute, ub4 *size, T value)
{
    std::memcpy(attribute, &value, sizeof value);
    if (size)
        *size = sizeof value;
}

} // namespace

// Controls.

FAKE_EXPORT void FakeOCI_Reset()
{
    // Restores the defaults between tests. liveHandles and arrays keep their values, since they
    // describe handles that still exist. No statement may be running or held, and results obtained
    // earlier must not be used again, as they point into the maps cleared here.
    Script &script = State();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.services.clear();
    script.users.clear();
    script.externalUser = false;
    script.envStatus = OCI_SUCCESS;
    script.breakFails = false;
    script.queries.clear();
    script.tables.clear();
    script.batches.clear();
    script.executed.clear();
    script.prefixAnswers.clear();
    script.failures.clear();
    script.calls.clear();
    script.last.clear();
    script.held = 0;
    script.releases = 0;
    script.breaks = 0;
    script.faultArmed = false;
    script.faultRaised = false;
}

FAKE_EXPORT void FakeOCI_AddService(const char *connect)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().services.insert(Utf16(connect));
}

FAKE_EXPORT void FakeOCI_AddUser(const char *user, const char *password)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Adding a known user again replaces the password.
    State().users[Utf16(user)] = Utf16(password);
}

FAKE_EXPORT void FakeOCI_SetExternalUser(int allowed)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().externalUser = allowed != 0;
}

FAKE_EXPORT void FakeOCI_SetEnvCreateStatus(int status)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Stays in force for later environments until changed or reset, unlike a failure set by
    // FakeOCI_FailNext.
    State().envStatus = status;
}

FAKE_EXPORT void FakeOCI_FailNext(const char *function, int status, int ora)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // A second failure for the same function replaces one still waiting; they do not queue up.
    State().failures[function] = Failure{status, ora};
}

FAKE_EXPORT void FakeOCI_AddQuery(const char *sql, const FakeOCI_Column *columns, int columnCount,
    const char *const *cells, int rowCount, const FakeOCI_QueryOptions *options)
{
    Query query;
    query.columns = ColumnsOf(columns, columnCount);
    for (int row = 0; row < rowCount; ++row) {
        std::vector<std::optional<std::string>> values;
        for (int column = 0; column < columnCount; ++column) {
            // Cells lie row after row: with 3 columns, row 1 and column 2 is cells[5]. A null
            // pointer in the array means SQL NULL.
            const char *cell = cells[row * columnCount + column];
            values.push_back(cell ? std::optional<std::string>(cell) : std::nullopt);
        }
        query.rows.push_back(std::move(values));
    }
    if (options)
        query.options = *options;
    std::lock_guard<std::mutex> lock(State().mutex);
    // Replaces an earlier query with the same text. The match at execute is exact, including case
    // and spaces.
    State().queries[Utf16(sql)] = std::move(query);
}

FAKE_EXPORT void FakeOCI_AddTable(
    const char *name, int isView, const FakeOCI_Column *columns, int columnCount, int reportedCount)
{
    Table table;
    table.isView = isView != 0;
    table.columns = ColumnsOf(columns, columnCount);
    table.reportedCount = reportedCount;
    std::lock_guard<std::mutex> lock(State().mutex);
    // The name keeps its case here; OCIDescribeAny folds both sides when it compares.
    State().tables[Utf16(name)] = std::move(table);
}

FAKE_EXPORT int FakeOCI_WaitHeld(int milliseconds)
{
    Script &script = State();
    std::unique_lock<std::mutex> lock(script.mutex);
    // Returns at once if a statement is already held, and 0 when the time runs out. It must run on
    // another thread than the execute, which does not return while it is held.
    return script.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return script.held > 0; }) ? 1
                                                                                                                   : 0;
}

FAKE_EXPORT void FakeOCI_ReleaseHeld()
{
    Script &script = State();
    std::lock_guard<std::mutex> lock(script.mutex);
    // Frees all statements held now. A release with none held is not saved up, because a later
    // execute compares against the count it finds on entry.
    ++script.releases;
    script.changed.notify_all();
}

FAKE_EXPORT void FakeOCI_SetBreakFails(int fails)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().breakFails = fails != 0;
}

FAKE_EXPORT int FakeOCI_CallCount(const char *function)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Uses find so that asking does not add an entry. Calls that entry points make to each other
    // count as well: an OCILogon that gets as far as the session also counts OCIServerAttach and
    // OCISessionBegin.
    auto found = State().calls.find(function);
    return found == State().calls.end() ? 0 : found->second;
}

FAKE_EXPORT unsigned FakeOCI_LastValue(const char *what)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    auto found = State().last.find(what);
    // A name never recorded gives 0, the same as a recorded 0.
    return found == State().last.end() ? 0u : found->second;
}

FAKE_EXPORT int FakeOCI_LiveHandles()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Not affected by FakeOCI_Reset, so a leak test compares the value before and after the work.
    return State().liveHandles;
}

FAKE_EXPORT void FakeOCI_SetError(void *errorHandle, int ora, const char *text, int terminate)
{
    // The pointer must be a live error handle from OCIHandleAlloc. An ora of 0 makes OCIErrorGet
    // report no error, whatever the text.
    Err *err = static_cast<Err *>(errorHandle);
    err->code = ora;
    err->text = Utf16(text);
    err->terminate = terminate != 0;
}

FAKE_EXPORT int FakeOCI_ExecutedCount()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<int>(State().executed.size());
}

FAKE_EXPORT int FakeOCI_Executed(int index, char *out, int outSize)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // The index counts from 0, and at() throws when it is out of range.
    const std::string text = Utf8(State().executed.at(static_cast<std::size_t>(index)));
    std::snprintf(out, static_cast<std::size_t>(outSize), "%s", text.c_str());
    // The full length in bytes, even when the copy was cut; a result of outSize or more tells the
    // caller that it was.
    return static_cast<int>(text.size());
}

FAKE_EXPORT int FakeOCI_BatchCount()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<int>(State().batches.size());
}

FAKE_EXPORT int FakeOCI_BatchRows(int batch)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<int>(State().batches.at(static_cast<std::size_t>(batch)).rows.size());
}

FAKE_EXPORT int FakeOCI_BatchValue(int batch, int row, int column, char *out, int outSize)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    const auto &cell = State()
                           .batches.at(static_cast<std::size_t>(batch))
                           .rows.at(static_cast<std::size_t>(row))
                           .at(static_cast<std::size_t>(column));
    // -1 stands for NULL, which keeps it apart from an empty string with length 0.
    if (!cell)
        return -1;
    std::snprintf(out, static_cast<std::size_t>(outSize), "%s", cell->c_str());
    return static_cast<int>(cell->size());
}

FAKE_EXPORT void FakeOCI_AnswerPrefix(const char *prefix, int ora)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // The prefix is compared from the first character and with case, unlike the check for INSERT.
    State().prefixAnswers[Utf16(prefix)] = ora;
}

FAKE_EXPORT void FakeOCI_SimulateFault(int kind, void *address)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // The next entry point to be called takes the fault, whichever it is. Kind and address are
    // only carried through to FakeOCI_TakeRaisedFault.
    State().faultArmed = true;
    State().faultKind = kind;
    State().faultAddress = address;
}

FAKE_EXPORT int FakeOCI_TakeRaisedFault(int *kind, void **address)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    Script &script = State();
    if (!script.faultRaised)
        return 0;
    // Cleared on the first take, so one raised fault is reported once. When none was raised, the
    // two outputs are left unwritten.
    script.faultRaised = false;
    *kind = script.faultKind;
    *address = script.faultAddress;
    return 1;
}

// The entry points.

FAKE_EXPORT sword OCIErrorGet(
    void *handle, ub4, OraText *, sb4 *errorCode, OraText *buffer, ub4 bufferSize, ub4 handleType)
{
    FAKE_ENTER("OCIErrorGet", nullptr);
    Err *err = static_cast<Err *>(handle);
    if (!err || handleType != OCI_HTYPE_ERROR || err->kind != OCI_HTYPE_ERROR)
        return OCI_INVALID_HANDLE;
    // Reading does not clear the error, so it can be read again until another error replaces it.
    if (err->code == 0)
        return OCI_NO_DATA;
    *errorCode = err->code;
    // The buffer size is in bytes and the capacity in UTF-16 units: 1024 bytes hold 512 units,
    // which is 511 of text and the NUL.
    const std::size_t capacity = bufferSize / 2;
    char16_t *target = reinterpret_cast<char16_t *>(buffer);
    if (!err->terminate) {
        // A record as long as the buffer, without its NUL: the reader must stop at the buffer.
        for (std::size_t at = 0; at < capacity; ++at)
            target[at] = err->text.empty() ? u'x' : err->text[at % err->text.size()];
        return OCI_SUCCESS;
    }
    // Longer text is cut and the call still succeeds. The buffer must hold at least one unit, or
    // capacity - 1 would wrap around.
    const std::size_t units = std::min(capacity - 1, err->text.size());
    std::memcpy(target, err->text.data(), units * 2);
    target[units] = u'\0';
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIHandleAlloc(const void *parent, void **handle, ub4 handleType, std::size_t, void **)
{
    FAKE_ENTER("OCIHandleAlloc", nullptr);
    Env *env = static_cast<Env *>(const_cast<void *>(parent));
    if (!env || env->kind != OCI_HTYPE_ENV || !handle)
        return OCI_INVALID_HANDLE;
    // Each pointer is stored as void * and later read back as Handle *, which works because Handle
    // is the first and only base of every type here.
    switch (handleType) {
    case OCI_HTYPE_ERROR:
        *handle = Make<Err>(env, handleType);
        return OCI_SUCCESS;
    case OCI_HTYPE_SVCCTX:
        *handle = Make<SvcCtx>(env, handleType);
        return OCI_SUCCESS;
    case OCI_HTYPE_STMT:
        *handle = Make<Stmt>(env, handleType);
        return OCI_SUCCESS;
    case OCI_HTYPE_DESCRIBE:
        *handle = Make<Describe>(env, handleType);
        return OCI_SUCCESS;
    case OCI_HTYPE_SERVER:
        *handle = Make<Server>(env, handleType);
        return OCI_SUCCESS;
    case OCI_HTYPE_SESSION:
        *handle = Make<Session>(env, handleType);
        return OCI_SUCCESS;
    default:
        *handle = nullptr;
        return OCI_INVALID_HANDLE;
    }
}

FAKE_EXPORT sword OCIHandleFree(void *handle, ub4 handleType)
{
    FAKE_ENTER("OCIHandleFree", nullptr);
    Handle *target = static_cast<Handle *>(handle);
    // The type must match the kind given at allocation; on a mismatch nothing is freed. A freed
    // service context leaves its server and session alive.
    if (!target || target->kind != handleType)
        return OCI_INVALID_HANDLE;
    if (handleType == OCI_HTYPE_ENV)
        DestroyEnvironment(static_cast<Env *>(target));
    else
        Destroy(target);
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIDescriptorAlloc(const void *parent, void **descriptor, ub4 descriptorType, std::size_t, void **)
{
    FAKE_ENTER("OCIDescriptorAlloc", nullptr);
    Env *env = static_cast<Env *>(const_cast<void *>(parent));
    if (!env || env->kind != OCI_HTYPE_ENV)
        return OCI_INVALID_HANDLE;
    switch (descriptorType) {
    case OCI_DTYPE_TIMESTAMP:
    case OCI_DTYPE_TIMESTAMP_LTZ:
        *descriptor = Make<DateTime>(env, descriptorType);
        return OCI_SUCCESS;
    case OCI_DTYPE_INTERVAL_YM:
    case OCI_DTYPE_INTERVAL_DS:
        *descriptor = Make<Interval>(env, descriptorType);
        return OCI_SUCCESS;
    default:
        return OCI_INVALID_HANDLE;
    }
}

FAKE_EXPORT sword OCIDescriptorFree(void *descriptor, ub4 descriptorType)
{
    FAKE_ENTER("OCIDescriptorFree", nullptr);
    Handle *target = static_cast<Handle *>(descriptor);
    // Also takes the column parameters from OCIParamGet, whose kind is OCI_DTYPE_PARAM.
    if (!target || target->kind != descriptorType)
        return OCI_INVALID_HANDLE;
    Destroy(target);
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIArrayDescriptorAlloc(
    const void *parent, void **descriptors, ub4 descriptorType, ub4 count, std::size_t extraMemory, void **userMemory)
{
    FAKE_ENTER("OCIArrayDescriptorAlloc", nullptr);
    for (ub4 index = 0; index < count; ++index) {
        // Goes through the single allocation, so its call count rises by one for each element and
        // a failure scripted for it can strike partway through the array.
        const sword status = OCIDescriptorAlloc(parent, &descriptors[index], descriptorType, extraMemory, userMemory);
        if (status != OCI_SUCCESS)
            return status;
    }
    std::lock_guard<std::mutex> lock(State().mutex);
    // The matching free gets no count, so it is kept under the array's address; that same address
    // must be passed to OCIArrayDescriptorFree.
    State().arrays[descriptors] = count;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIArrayDescriptorFree(void **descriptors, ub4 descriptorType)
{
    FAKE_ENTER("OCIArrayDescriptorFree", nullptr);
    ub4 count = 0;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        auto found = State().arrays.find(descriptors);
        if (found == State().arrays.end())
            return OCI_INVALID_HANDLE;
        count = found->second;
        State().arrays.erase(found);
    }
    for (ub4 index = 0; index < count; ++index) {
        Handle *target = static_cast<Handle *>(descriptors[index]);
        if (target && target->kind == descriptorType)
            Destroy(target);
        descriptors[index] = nullptr;
    }
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIEnvNlsCreate(OCIEnv **environment, ub4, void *context, OCIMallocFn allocate, OCIReallocFn,
    OCIFreeFn release, std::size_t, void **, ub2, ub2)
{
    FAKE_ENTER("OCIEnvNlsCreate", nullptr);
    sword status;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        status = State().envStatus;
    }
    // These two statuses yield no environment. Another one, such as OCI_SUCCESS_WITH_INFO, still
    // creates it and is passed on to the caller.
    if (status == OCI_ERROR || status == OCI_INVALID_HANDLE) {
        *environment = nullptr;
        return status;
    }
    // Built by hand because Make needs an existing environment for its callbacks. The callbacks
    // are stored afterwards, so Destroy later releases this memory through the same pair.
    void *memory = allocate ? allocate(context, sizeof(Env)) : ::operator new(sizeof(Env));
    Env *env = new (memory) Env();
    env->context = context;
    env->allocate = allocate;
    env->release = release;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // Balances the decrement Destroy makes for the environment itself.
        ++State().liveHandles;
    }
    *environment = reinterpret_cast<OCIEnv *>(env);
    return status;
}

FAKE_EXPORT sword OCIServerAttach(OCIServer *server, OCIError *error, const OraText *link, sb4 linkLength, ub4)
{
    FAKE_ENTER("OCIServerAttach", error);
    Server *target = reinterpret_cast<Server *>(server);
    const std::u16string connect = FromBytes(link, static_cast<std::size_t>(linkLength));
    std::lock_guard<std::mutex> lock(State().mutex);
    // The connect text must equal a registered service exactly, case included.
    if (State().services.count(connect) == 0)
        return Fail(error, 12514);
    target->attached = true;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIServerDetach(OCIServer *server, OCIError *error, ub4)
{
    FAKE_ENTER("OCIServerDetach", error);
    reinterpret_cast<Server *>(server)->attached = false;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCISessionBegin(OCISvcCtx *service, OCIError *error, OCISession *session, ub4 credentials, ub4)
{
    FAKE_ENTER("OCISessionBegin", error);
    SvcCtx *context = reinterpret_cast<SvcCtx *>(service);
    Session *user = reinterpret_cast<Session *>(session);
    // Recorded before the checks, so a test can see what was passed even when the logon is
    // refused.
    Remember("credentials", credentials);
    Remember("userSet", user->userSet ? 1u : 0u);
    if (!context->server || !context->server->attached)
        return Fail(error, 3114);
    std::lock_guard<std::mutex> lock(State().mutex);
    bool accepted = false;
    // External credentials ignore user name and password and depend only on the scripted switch.
    // Otherwise both must match a registered user exactly.
    if (credentials == OCI_CRED_EXT) {
        accepted = State().externalUser;
    } else {
        auto found = State().users.find(user->user);
        accepted = found != State().users.end() && found->second == user->password;
    }
    if (!accepted)
        return Fail(error, 1017);
    context->begun = true;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCISessionEnd(OCISvcCtx *service, OCIError *error, OCISession *, ub4)
{
    FAKE_ENTER("OCISessionEnd", error);
    // Later executes on this context fail with 3114 until a session begins again.
    reinterpret_cast<SvcCtx *>(service)->begun = false;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCILogon(OCIEnv *environment, OCIError *error, OCISvcCtx **service, const OraText *userName,
    ub4 userNameLength, const OraText *password, ub4 passwordLength, const OraText *database, ub4 databaseLength)
{
    FAKE_ENTER("OCILogon", error);
    Env *env = reinterpret_cast<Env *>(environment);
    Server *server = Make<Server>(env, OCI_HTYPE_SERVER);
    Session *session = Make<Session>(env, OCI_HTYPE_SESSION);
    SvcCtx *context = Make<SvcCtx>(env, OCI_HTYPE_SVCCTX);
    context->server = server;
    context->session = session;
    session->user = FromBytes(userName, userNameLength);
    session->password = FromBytes(password, passwordLength);
    session->userSet = true;
    *service = reinterpret_cast<OCISvcCtx *>(context);
    // The service pointer has been handed out already, so after a failed attach or session begin
    // the caller still has a context to give to OCILogoff. Failures scripted for the two inner
    // calls show up here as the result of the logon.
    const sword attached = OCIServerAttach(
        reinterpret_cast<OCIServer *>(server), error, database, static_cast<sb4>(databaseLength), OCI_DEFAULT);
    if (attached != OCI_SUCCESS)
        return attached;
    return OCISessionBegin(*service, error, reinterpret_cast<OCISession *>(session), OCI_CRED_RDBMS, OCI_DEFAULT);
}

FAKE_EXPORT sword OCILogoff(OCISvcCtx *service, OCIError *error)
{
    FAKE_ENTER("OCILogoff", error);
    SvcCtx *context = reinterpret_cast<SvcCtx *>(service);
    // The context goes last because the other two are read from it. This suits contexts made by
    // OCILogon; for one assembled with OCIAttrSet it would free handles the caller still holds.
    Destroy(context->session);
    Destroy(context->server);
    Destroy(context);
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIDescribeAny(
    OCISvcCtx *, OCIError *error, void *object, ub4 objectLength, ub1, ub1, ub1 objectType, OCIDescribe *describe)
{
    FAKE_ENTER("OCIDescribeAny", error);
    Describe *target = reinterpret_cast<Describe *>(describe);
    const std::u16string name = Upper(FromBytes(static_cast<const OraText *>(object), objectLength));
    const Table *table = nullptr;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // A scan rather than a lookup, since keys keep the case the test gave them. The pointer
        // stays valid after the lock ends, until FakeOCI_Reset clears the tables.
        for (const auto &entry : State().tables) {
            if (Upper(entry.first) == name)
                table = &entry.second;
        }
    }
    // The kind of object must match too: a view asked for as a table gives 4043, just as an
    // unknown name does.
    if (!table || table->isView != (objectType == OCI_PTYPE_VIEW))
        return Fail(error, 4043);
    Param *param = Make<Param>(target->env, OCI_DTYPE_PARAM);
    // Taken out of the environment's children, as is the list below, so that the describe handle
    // is their only owner.
    target->env->children.erase(param);
    param->table = table;
    param->list = Make<Param>(target->env, kParamList);
    target->env->children.erase(param->list);
    param->list->table = table;
    // A repeated describe frees the earlier result, so parameters read from it before are no
    // longer valid.
    if (target->object) {
        Destroy(target->object->list);
        Destroy(target->object);
    }
    target->object = param;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIParamGet(const void *handle, ub4 handleType, OCIError *error, void **parameter, ub4 position)
{
    FAKE_ENTER("OCIParamGet", error);
    const Handle *source = static_cast<const Handle *>(handle);
    const std::vector<Column> *columns = nullptr;
    bool explicitDescribe = false;
    if (handleType == OCI_HTYPE_STMT && source->kind == OCI_HTYPE_STMT) {
        const Stmt *stmt = static_cast<const Stmt *>(source);
        // Only an executed scripted query has columns to describe; a prepared statement, or one
        // answered by a prefix right after prepare, gives the same error as a bad position.
        if (!stmt->executed || !stmt->query)
            return Fail(error, 24334);
        columns = &stmt->query->columns;
    } else if (handleType == OCI_DTYPE_PARAM && source->kind == kParamList) {
        columns = &static_cast<const Param *>(source)->table->columns;
        // Remembered because the width of the precision attribute depends on where the parameter
        // came from.
        explicitDescribe = true;
    } else {
        return OCI_INVALID_HANDLE;
    }
    // Positions count from 1: with 3 columns, 1 to 3 are valid, while 0 and 4 fail.
    if (position < 1 || position > columns->size())
        return Fail(error, 24334);
    // A new parameter for each call, owned by the environment; the caller frees it with
    // OCIDescriptorFree, or it goes when the environment does.
    Param *param = Make<Param>(source->env, OCI_DTYPE_PARAM);
    param->column = (*columns)[position - 1];
    param->explicitDescribe = explicitDescribe;
    *parameter = param;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIAttrGet(
    const void *handle, ub4 handleType, void *attribute, ub4 *size, ub4 attributeType, OCIError *error)
{
    FAKE_ENTER("OCIAttrGet", error);
    const Handle *source = static_cast<const Handle *>(handle);
    if (!source)
        return OCI_INVALID_HANDLE;
    if (handleType == OCI_HTYPE_SVCCTX) {
        const SvcCtx *context = static_cast<const SvcCtx *>(source);
        if (attributeType == OCI_ATTR_SERVER)
            Put(attribute, size, context->server);
        else if (attributeType == OCI_ATTR_SESSION)
            Put(attribute, size, context->session);
        else
            return Fail(error, 24315);
        return OCI_SUCCESS;
    }
    if (handleType == OCI_HTYPE_STMT && attributeType == OCI_ATTR_ROWS_FETCHED) {
        // After a fetch that ended in OCI_NO_DATA or an error, this is how the caller learns how
        // many rows arrived.
        Put(attribute, size, static_cast<const Stmt *>(source)->rowsFetched);
        return OCI_SUCCESS;
    }
    if (handleType == OCI_HTYPE_DESCRIBE && attributeType == OCI_ATTR_PARAM) {
        Put(attribute, size, static_cast<const Describe *>(source)->object);
        return OCI_SUCCESS;
    }
    if (handleType != OCI_DTYPE_PARAM)
        return Fail(error, 24315);
    const Param *param = static_cast<const Param *>(source);
    // Set on both the described object and its column list, so those two answer only table
    // attributes; the column attributes below are for single columns.
    if (param->table) {
        if (attributeType == OCI_ATTR_NUM_COLS)
            Put(attribute, size, static_cast<ub2>(param->table->reportedCount));
        else if (attributeType == OCI_ATTR_LIST_COLUMNS)
            Put(attribute, size, param->list);
        else
            return Fail(error, 24315);
        return OCI_SUCCESS;
    }
    const FakeOCI_Column &spec = param->column.spec;
    switch (attributeType) {
    case OCI_ATTR_DATA_TYPE:
        Put(attribute, size, static_cast<ub2>(spec.rawType));
        return OCI_SUCCESS;
    case OCI_ATTR_NAME: {
        const std::u16string &name = param->column.name;
        // Name mode 2 gives a null pointer with a nonzero length, and mode 1 a byte count that is
        // odd: a name of 4 letters reports 9 instead of 8. The pointer refers to text inside the
        // parameter, so it must be read before the parameter is freed.
        const OraText *text = spec.nameMode == 2 ? nullptr : reinterpret_cast<const OraText *>(name.data());
        std::memcpy(attribute, &text, sizeof text);
        *size = static_cast<ub4>(name.size() * 2 + (spec.nameMode == 1 ? 1 : 0));
        return OCI_SUCCESS;
    }
    case OCI_ATTR_IS_NULL:
        Put(attribute, size, static_cast<ub1>(spec.nullable));
        return OCI_SUCCESS;
    case OCI_ATTR_CHAR_SIZE:
        Put(attribute, size, static_cast<ub2>(spec.charSize));
        return OCI_SUCCESS;
    case OCI_ATTR_CHARSET_ID:
        Put(attribute, size, static_cast<ub2>(IsText(spec.rawType) ? 873 : 0));
        return OCI_SUCCESS;
    case OCI_ATTR_CHARSET_FORM:
        Put(attribute, size, static_cast<ub1>(IsText(spec.rawType) ? SQLCS_IMPLICIT : 0));
        return OCI_SUCCESS;
    case OCI_ATTR_DATA_SIZE:
        Put(attribute, size, static_cast<ub2>(spec.dataSize));
        return OCI_SUCCESS;
    case OCI_ATTR_PRECISION:
        // An explicit describe gives the precision in one byte, an implicit one in two.
        if (param->explicitDescribe)
            Put(attribute, size, static_cast<ub1>(spec.precision));
        else
            Put(attribute, size, static_cast<sb2>(spec.precision));
        return OCI_SUCCESS;
    case OCI_ATTR_SCALE:
        Put(attribute, size, static_cast<sb1>(spec.scale));
        return OCI_SUCCESS;
    default:
        return Fail(error, 24315);
    }
}

FAKE_EXPORT sword OCIAttrSet(
    void *handle, ub4 handleType, void *attribute, ub4 size, ub4 attributeType, OCIError *error)
{
    FAKE_ENTER("OCIAttrSet", error);
    Handle *target = static_cast<Handle *>(handle);
    if (!target || target->kind != handleType)
        return OCI_INVALID_HANDLE;
    if (handleType == OCI_HTYPE_SVCCTX) {
        SvcCtx *context = static_cast<SvcCtx *>(target);
        // Only the pointer is stored, so the server or session must outlive its use through this
        // context.
        if (attributeType == OCI_ATTR_SERVER)
            context->server = static_cast<Server *>(attribute);
        else if (attributeType == OCI_ATTR_SESSION)
            context->session = static_cast<Session *>(attribute);
        return OCI_SUCCESS;
    }
    if (handleType == OCI_HTYPE_SESSION) {
        Session *session = static_cast<Session *>(target);
        if (attributeType == OCI_ATTR_USERNAME) {
            session->user = FromBytes(static_cast<const OraText *>(attribute), size);
            // Set for an empty name too, since what is recorded is that the attribute was given.
            session->userSet = true;
        } else if (attributeType == OCI_ATTR_PASSWORD) {
            session->password = FromBytes(static_cast<const OraText *>(attribute), size);
        }
        return OCI_SUCCESS;
    }
    if (handleType == OCI_HTYPE_STMT && attributeType == OCI_ATTR_PREFETCH_ROWS) {
        ub4 rows;
        // The attribute is passed by address, and its width must match the variable here: four
        // bytes for row and byte counts, two for the character set below.
        std::memcpy(&rows, attribute, sizeof rows);
        Remember("prefetch", rows);
        return OCI_SUCCESS;
    }
    if (handleType == OCI_HTYPE_DEFINE || handleType == OCI_HTYPE_BIND) {
        // These values are recorded for FakeOCI_LastValue and change nothing in how cells are
        // delivered or received.
        if (attributeType == OCI_ATTR_CHARSET_ID) {
            ub2 charset;
            std::memcpy(&charset, attribute, sizeof charset);
            Remember(handleType == OCI_HTYPE_DEFINE ? "defineCharset" : "bindCharset", charset);
        } else if (attributeType == OCI_ATTR_MAXDATA_SIZE) {
            ub4 bytes;
            std::memcpy(&bytes, attribute, sizeof bytes);
            Remember("bindMaxData", bytes);
        }
        return OCI_SUCCESS;
    }
    return Fail(error, 24315);
}

FAKE_EXPORT sword OCIStmtPrepare(OCIStmt *statement, OCIError *error, const OraText *text, ub4 textLength, ub4, ub4)
{
    FAKE_ENTER("OCIStmtPrepare", error);
    Stmt *stmt = reinterpret_cast<Stmt *>(statement);
    if (!stmt || stmt->kind != OCI_HTYPE_STMT)
        return OCI_INVALID_HANDLE;
    stmt->sql = FromBytes(text, textLength);
    // Drops the old result, so a fetch before the next successful execute fails. Defines and binds
    // stay on the statement.
    stmt->executed = false;
    stmt->query = nullptr;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIStmtExecute(OCISvcCtx *service, OCIStmt *statement, OCIError *error, ub4 iterations, ub4,
    const OCISnapshot *, OCISnapshot *, ub4)
{
    FAKE_ENTER("OCIStmtExecute", error);
    Stmt *stmt = reinterpret_cast<Stmt *>(statement);
    SvcCtx *context = reinterpret_cast<SvcCtx *>(service);
    if (!stmt || !context || !context->begun)
        return Fail(error, 3114);
    // Must come before the lock below, which Remember takes as well.
    Remember("iterations", iterations);
    Script &script = State();
    std::unique_lock<std::mutex> lock(script.mutex);
    // Recorded before the outcome is known, so refused statements appear in the list too. A
    // statement without a session never gets here.
    script.executed.push_back(stmt->sql);
    const std::u16string *longest = nullptr;
    for (const auto &answer : script.prefixAnswers) {
        // Finding the prefix at position 0 means the statement starts with it. Given "ALTER" and
        // "ALTER SESSION", a statement beginning with the second matches both, and the longer one
        // decides.
        if (stmt->sql.rfind(answer.first, 0) == 0 && (!longest || answer.first.size() > longest->size()))
            longest = &answer.first;
    }
    if (longest) {
        const int ora = script.prefixAnswers[*longest];
        // Prefixes are looked at before inserts and queries, so a prefix can refuse an INSERT, in
        // which case no batch is recorded.
        return ora != 0 ? Fail(error, ora) : OCI_SUCCESS;
    }
    if (Upper(stmt->sql).rfind(u"INSERT", 0) == 0) {
        Batch batch;
        std::vector<Bind *> binds = stmt->binds;
        // Sorts a copy, because binds are kept in the order they were made and may not follow the
        // column order. The batch then lists values by position.
        std::sort(binds.begin(), binds.end(), [](const Bind *a, const Bind *b) { return a->position < b->position; });
        // Each iteration reads one row from the bound arrays: 2 binds and 3 iterations give 3 rows
        // of 2 values. Zero iterations still record a batch, with no rows.
        for (ub4 row = 0; row < iterations; ++row) {
            std::vector<std::optional<std::string>> values;
            for (const Bind *bind : binds)
                values.push_back(Received(bind, row));
            batch.rows.push_back(std::move(values));
        }
        script.batches.push_back(std::move(batch));
        return OCI_SUCCESS;
    }
    auto found = script.queries.find(stmt->sql);
    if (found == script.queries.end())
        return Fail(error, 942);
    const Query &query = found->second;
    if (query.options.hold) {
        // Both counters are noted before waiting, so an earlier release or break does not let this
        // execute through. If releases is 3 here, it takes the fourth to wake it.
        const int releases = script.releases;
        const int breaks = script.breaks;
        ++script.held;
        script.changed.notify_all();
        // Waiting gives up the mutex, which is what lets OCIBreak and FakeOCI_ReleaseHeld run on
        // other threads. The condition also covers spurious wakeups.
        script.changed.wait(lock, [&] { return script.releases != releases || script.breaks != breaks; });
        --script.held;
        // When both a break and a release came in, the break wins and the statement ends as
        // cancelled.
        if (script.breaks != breaks)
            return Fail(error, 1013);
    }
    if (query.options.executeOra)
        return Fail(error, query.options.executeOra);
    // No rows move here, whatever the iteration count; they are delivered by the fetch calls.
    // Running the statement again starts from the first row.
    stmt->query = &query;
    stmt->executed = true;
    stmt->nextRow = 0;
    return OCI_SUCCESS;
}

namespace {

// Delivers up to the requested number of rows into the defines, then chooses one outcome: scripted
// error first, then truncation, then end of data.
sword FetchRows(Stmt *stmt, OCIError *error, ub4 rows)
{
    Remember("fetchRows", rows);
    stmt->rowsFetched = 0;
    if (!stmt->executed || !stmt->query)
        return Fail(error, 24374);
    const Query &query = *stmt->query;
    // The inner min keeps the unsigned subtraction from wrapping if the position were ever past
    // the end.
    const std::size_t available = query.rows.size() - std::min(query.rows.size(), stmt->nextRow);
    std::size_t delivered = std::min<std::size_t>(rows, available);
    // Fails when this fetch would go past failAtRow rows. With 10 rows, failAtRow 7 and fetches of
    // 5, the first delivers 5; the second would reach 10, so it delivers 2 and fails. A third
    // delivers none and fails again.
    const bool failsHere =
        query.options.fetchOra != 0 && stmt->nextRow + delivered > static_cast<std::size_t>(query.options.failAtRow);
    if (failsHere)
        delivered = static_cast<std::size_t>(query.options.failAtRow) -
            std::min<std::size_t>(stmt->nextRow, static_cast<std::size_t>(query.options.failAtRow));
    bool truncated = false;
    for (std::size_t element = 0; element < delivered; ++element) {
        const auto &row = query.rows[stmt->nextRow + element];
        for (std::size_t column = 0; column < query.columns.size(); ++column) {
            auto define = stmt->defines.find(static_cast<ub4>(column + 1));
            // Deliver stands first in the or, so it runs for every cell; with the operands
            // swapped, the first cut value would stop all later cells from being written. Columns
            // without a define are skipped.
            if (define != stmt->defines.end())
                truncated = Deliver(define->second, element, row[column]) || truncated;
        }
    }
    // Position and count are updated before the error returns, so rows delivered ahead of a
    // failure can still be counted and are not delivered again.
    stmt->nextRow += delivered;
    // With overReport set, the count claims 5 rows more than were written: 2 delivered rows are
    // reported as 7.
    stmt->rowsFetched = static_cast<ub4>(delivered) + (query.options.overReport ? 5u : 0u);
    if (failsHere)
        return Fail(error, query.options.fetchOra);
    if (truncated)
        return Fail(error, 1406);
    // A short fetch returns its rows together with OCI_NO_DATA. When the last rows fill the
    // request exactly it is a success, and the next fetch delivers 0 rows with OCI_NO_DATA.
    return delivered < rows ? OCI_NO_DATA : OCI_SUCCESS;
}

} // namespace

// Same work as OCIStmtFetch2, under its own name in Enter, so tests can count and fail each of
// them separately. Mode and orientation are ignored, and rows always come in order.
FAKE_EXPORT sword OCIStmtFetch(OCIStmt *statement, OCIError *error, ub4 rows, ub2, ub4)
{
    FAKE_ENTER("OCIStmtFetch", error);
    return FetchRows(reinterpret_cast<Stmt *>(statement), error, rows);
}

FAKE_EXPORT sword OCIStmtFetch2(OCIStmt *statement, OCIError *error, ub4 rows, ub2, sb4, ub4)
{
    FAKE_ENTER("OCIStmtFetch2", error);
    return FetchRows(reinterpret_cast<Stmt *>(statement), error, rows);
}

FAKE_EXPORT sword OCIBreak(void *, OCIError *error)
{
    FAKE_ENTER("OCIBreak", error);
    Script &script = State();
    std::lock_guard<std::mutex> lock(script.mutex);
    // A failing break leaves held statements waiting; it then takes FakeOCI_ReleaseHeld or a later
    // successful break to wake them.
    if (script.breakFails)
        return Fail(error, 12152);
    // The handle is ignored, so one break cancels every statement held at that moment. With none
    // held it has no later effect.
    ++script.breaks;
    script.changed.notify_all();
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIDefineByPos(OCIStmt *statement, OCIDefine **define, OCIError *error, ub4 position, void *value,
    sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *, ub4)
{
    FAKE_ENTER("OCIDefineByPos", error);
    Stmt *stmt = reinterpret_cast<Stmt *>(statement);
    Define *target = Make<Define>(stmt->env, OCI_HTYPE_DEFINE);
    // The statement becomes the only owner, which frees the define when its position is defined
    // again or the statement is destroyed.
    stmt->env->children.erase(target);
    target->value = value;
    target->size = valueSize;
    target->type = dataType;
    target->indicators = static_cast<sb2 *>(indicators);
    target->lengths = lengths;
    // Defining a position again replaces the old define and frees it, so the earlier define
    // pointer must not be used afterwards.
    auto existing = stmt->defines.find(position);
    if (existing != stmt->defines.end())
        Destroy(existing->second);
    stmt->defines[position] = target;
    *define = reinterpret_cast<OCIDefine *>(target);
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIDateTimeGetDate(
    void *, OCIError *error, const OCIDateTime *dateTime, sb2 *year, ub1 *month, ub1 *day)
{
    FAKE_ENTER("OCIDateTimeGetDate", error);
    // Returns what a fetch or OCIDateTimeConstruct stored; a descriptor not yet written gives year
    // 1, month 1, day 1.
    const DateTime *value = reinterpret_cast<const DateTime *>(dateTime);
    *year = value->year;
    *month = value->month;
    *day = value->day;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIDateTimeGetTime(
    void *, OCIError *error, OCIDateTime *dateTime, ub1 *hour, ub1 *minute, ub1 *second, ub4 *fraction)
{
    FAKE_ENTER("OCIDateTimeGetTime", error);
    // The fraction is the stored integer, with no scaling.
    const DateTime *value = reinterpret_cast<const DateTime *>(dateTime);
    *hour = value->hour;
    *minute = value->minute;
    *second = value->second;
    *fraction = value->fraction;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIIntervalGetYearMonth(void *, OCIError *error, sb4 *years, sb4 *months, const OCIInterval *interval)
{
    FAKE_ENTER("OCIIntervalGetYearMonth", error);
    // Values come from a fetch, and a new descriptor gives zeros.
    const Interval *value = reinterpret_cast<const Interval *>(interval);
    *years = value->years;
    *months = value->months;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIIntervalGetDaySecond(void *, OCIError *error, sb4 *days, sb4 *hours, sb4 *minutes, sb4 *seconds,
    sb4 *fraction, const OCIInterval *interval)
{
    FAKE_ENTER("OCIIntervalGetDaySecond", error);
    const Interval *value = reinterpret_cast<const Interval *>(interval);
    *days = value->days;
    *hours = value->hours;
    *minutes = value->minutes;
    *seconds = value->seconds;
    *fraction = value->fraction;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIBindByPos(OCIStmt *statement, OCIBind **bind, OCIError *error, ub4 position, void *value,
    sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *, ub4 maxElements, ub4 *, ub4)
{
    FAKE_ENTER("OCIBindByPos", error);
    Stmt *stmt = reinterpret_cast<Stmt *>(statement);
    Bind *target = Make<Bind>(stmt->env, OCI_HTYPE_BIND);
    // Owned by the statement, like a define, and freed with it.
    stmt->env->children.erase(target);
    target->position = position;
    target->value = static_cast<unsigned char *>(value);
    target->size = valueSize;
    target->type = dataType;
    target->indicators = static_cast<sb2 *>(indicators);
    target->lengths = lengths;
    target->maxElements = maxElements;
    // The default layout is packed arrays: values valueSize bytes apart, indicators and lengths
    // one element apart. OCIBindArrayOfStruct replaces these distances when the rows are structs.
    target->valueSkip = static_cast<ub4>(valueSize);
    target->indicatorSkip = sizeof(sb2);
    target->lengthSkip = sizeof(ub2);
    stmt->binds.push_back(target);
    *bind = reinterpret_cast<OCIBind *>(target);
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIBindArrayOfStruct(
    OCIBind *bind, OCIError *error, ub4 valueSkip, ub4 indicatorSkip, ub4 lengthSkip, ub4)
{
    FAKE_ENTER("OCIBindArrayOfStruct", error);
    Bind *target = reinterpret_cast<Bind *>(bind);
    // Must come after OCIBindByPos, which sets the defaults, and before the execute that reads the
    // rows. For an array of 64-byte structs all three skips are 64.
    target->valueSkip = valueSkip;
    target->indicatorSkip = indicatorSkip;
    target->lengthSkip = lengthSkip;
    return OCI_SUCCESS;
}

FAKE_EXPORT sword OCIDateTimeConstruct(void *, OCIError *error, OCIDateTime *dateTime, sb2 year, ub1 month, ub1 day,
    ub1 hour, ub1 minute, ub1 second, ub4 fraction, OraText *, std::size_t)
{
    FAKE_ENTER("OCIDateTimeConstruct", error);
    DateTime *value = reinterpret_cast<DateTime *>(dateTime);
    // Checked before anything is written, so a refused call leaves the descriptor as it was. The
    // day is compared with 31 only, whatever the month.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return Fail(error, 1858);
    value->year = year;
    value->month = month;
    value->day = day;
    value->hour = hour;
    value->minute = minute;
    value->second = second;
    value->fraction = fraction;
    return OCI_SUCCESS;
}
