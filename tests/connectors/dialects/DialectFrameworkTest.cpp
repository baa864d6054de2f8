// How dialects come to be: one instance per class (or per set of arguments) under any number of
// threads, function tables filled by the loader with later rows in earlier rows' places, the two
// styles of ODBC-family variants, properties records, and rows published after construction.
#include "connectors/dialects/DialectInstance.h"
#include "tests/connectors/dialects/ToyDialects.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Expression::Type;

// Looks a function row up by name and argument types and returns its template text. A missing row
// fails the EXPECT but does not stop the test: the cast of a null pointer gives null and the
// caller gets an empty string. A row of another class than TemplateFunction also gives an empty
// string, so the caller's comparison is what reports it.
TString TemplateOf(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(name), types);
    EXPECT_TRUE(row) << TString(name).toUtf8();
    const auto *templated = dynamic_cast<const Expression::TemplateFunction *>(row.get());
    return templated ? templated->GetTemplate() : TString();
}

// Starts every thread's work at once, so that they meet in the first call.
class StartGate
{
public:
    void Wait()
    {
        // The predicate covers both orders of arrival: a thread that comes after Open() finds
        // m_open set and does not sleep, and one woken for no reason looks again and goes back to
        // waiting.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        {
            // The flag changes under the mutex, so a waiter cannot test it, miss the notification
            // and then sleep for good. The inner scope ends before notify_all, so that woken
            // threads do not run straight into a lock still held here.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Calls get() once on each of count threads and returns the pointers in thread order. The gate
// holds the threads back until the last one has been created; otherwise the early ones could be
// done before the late ones exist, and nothing would race.
template<typename Get>
std::vector<const void *> FromThreads(size_t count, Get get)
{
    StartGate gate;
    // Sized in full before a thread starts, so each thread writes an element of its own and the
    // vector never reallocates under them. That is why no lock is needed here.
    std::vector<const void *> seen(count, nullptr);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < count; ++index) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before these locals go
        // away.
        threads.emplace_back([&, index] {
            gate.Wait();
            seen[index] = get();
        });
    }
    gate.Open();
    // The joins also order memory: after them the writes to seen are visible to this thread, so
    // the vector may be returned and read.
    for (std::thread &thread : threads)
        thread.join();
    return seen;
}

// Built by no other test: its counts are this file's.
class RacedSQLDialect : public SQLDialect
{
public:
    RacedSQLDialect() : SQLDialect(TString(u"raced-sql"), VersionNumber(), true)
    {
        AddFunctionTable(ToyDialects::ToySQLFunctionTable(), false);
        ++s_constructed;
    }
    // Atomic because a second construction, the very thing the test looks for, would come from
    // another thread and must be counted rather than be a data race.
    static std::atomic<int> s_constructed;
};
std::atomic<int> RacedSQLDialect::s_constructed{0};

class RacedODBCDialect : public GenericODBCDetectedDialect
{
public:
    // GetProperties() is evaluated as an argument of the base constructor, so the record is
    // created while the instance itself is being created. The two one-time initialisations nest,
    // each on a slot of its own.
    RacedODBCDialect() : GenericODBCDetectedDialect(TString(u"raced-odbc"), VersionNumber(), GetProperties())
    {
        // Called from this constructor's body, where virtual calls already reach this class.
        // During the base constructor they would stop at the base's versions.
        InitDialect();
        ++s_constructed;
    }
    static const GenericODBC::DialectProperties &GetProperties()
    {
        // A static local is zeroed before first use, so the slot starts empty. The lambda runs to
        // fill it, and s_built shows how often that happened.
        static void *slot = nullptr;
        return DialectInstance::GetProperties(&slot, [] {
            ++s_built;
            return std::make_unique<GenericODBC::DialectProperties>();
        });
    }
    static std::atomic<int> s_constructed;
    static std::atomic<int> s_built;
};
std::atomic<int> RacedODBCDialect::s_constructed{0};
std::atomic<int> RacedODBCDialect::s_built{0};

TEST(DialectFramework, SixtyFourThreadsAtOnceBuildEachDialectOnceAndShareOnePointer)
{
    // One slot for each class, static like the counters. If the test is repeated in one process,
    // the slots are still filled, nothing is built again and the counts stay at 1.
    static void *sqlSlot = nullptr;
    static void *odbcSlot = nullptr;
    const std::vector<const void *> sql =
        FromThreads(64, [] { return DialectInstance::InitSingleton<RacedSQLDialect>(&sqlSlot); });
    // The first group of threads has been joined by now, so this race is about the ODBC-family
    // class and its record alone.
    const std::vector<const void *> odbc =
        FromThreads(64, [] { return DialectInstance::InitSingleton<RacedODBCDialect>(&odbcSlot); });
    EXPECT_EQ(RacedSQLDialect::s_constructed, 1);
    EXPECT_EQ(RacedODBCDialect::s_constructed, 1);
    EXPECT_EQ(RacedODBCDialect::s_built, 1);
    for (size_t index = 0; index < 64; ++index) {
        // Without this check 64 null pointers would also count as one shared pointer in the
        // comparison below.
        EXPECT_NE(sql[index], nullptr);
        EXPECT_EQ(sql[index], sql.front());
        EXPECT_EQ(odbc[index], odbc.front());
    }
    EXPECT_EQ(DialectInstance::InitSingleton<RacedSQLDialect>(&sqlSlot), sql.front());
}

TEST(DialectFramework, VariantsAreInstancesOfTheirOwnAndAnswerWithTheirOwnOperations)
{
    EXPECT_EQ(ToySQLDialect::Singleton(), ToySQLDialect::Singleton());
    EXPECT_NE(static_cast<const void *>(ToySQL2Dialect::Singleton()), ToySQLDialect::Singleton());
    EXPECT_EQ(ToySQLDialect::Singleton()->FormatIsNull(TString(u"x")), TString(u"(x IS NULL)"));
    EXPECT_EQ(ToySQL2Dialect::Singleton()->FormatIsNull(TString(u"x")), TString(u"(x IS NOT DISTINCT FROM NULL)"));
    EXPECT_EQ(ToySQLDialect::Singleton()->GetVersion(), VersionNumber());
    EXPECT_EQ(ToySQL2Dialect::Singleton()->GetVersion(), VersionNumber(2, 0, 0));
    EXPECT_EQ(ToySQL2Dialect::Singleton()->GetClass(), TString(ToyDialects::kSQLClass));
    EXPECT_EQ(ToySQLDialect::Singleton()->GetMaxIdentifierLength(), 63);
}

TEST(DialectFramework, AVariantsRowsTakeItsParentsPlacesOrStandBeside)
{
    const ToySQLDialect &parent = *ToySQLDialect::Singleton();
    const ToySQL2Dialect &variant = *ToySQL2Dialect::Singleton();
    // Asked for in lower case and found as UPPER: names are matched without regard to case.
    EXPECT_EQ(TemplateOf(parent, u"upper", {Type::Str}), TString(u"UPPER(%1)"));
    EXPECT_EQ(TemplateOf(variant, u"UPPER", {Type::Str}), TString(u"UPPER(%1 COLLATE \"C\")"));
    EXPECT_EQ(TemplateOf(variant, u"UPPER", {Type::Int}), TString(u"UPPER(CAST(%1 AS TEXT))"));
    // The parent has no UPPER for an integer and does not turn the integer into a string to make
    // its string row fit. The variant's Int row is therefore an overload beside the string row,
    // which is why GetOverloads gives 2 below.
    EXPECT_FALSE(parent.TryResolveFunction(TString(u"UPPER"), {Type::Int}));
    // 23 function rows of the parent's table; the variant replaces two and adds two.
    EXPECT_EQ(parent.GetFunctionSet().GetCount(), 23u);
    EXPECT_EQ(variant.GetFunctionSet().GetCount(), 25u);
    EXPECT_EQ(variant.GetFunctionSet().GetOverloads(TString(u"UPPER")).size(), 2u);

    // ISNULL takes the text of the FormatIsNull installed when its row was added.
    EXPECT_EQ(TemplateOf(variant, u"ISNULL", {Type::Str}), TString(u"(%1 IS NULL)"));
    EXPECT_EQ(TemplateOf(variant, u"ISNULL", {Type::Real}), TString(u"(%1 IS NOT DISTINCT FROM NULL)"));
    // The DATEADD quarter formula was made of the addition row the table held then.
    const TString quarter(u"(%3 + (%2 * 91) * INTERVAL '1 day')");
    EXPECT_EQ(parent.GetDatepartFormula(Expression::DATEADD, Expression::DP_QUARTER, false), quarter);
    EXPECT_EQ(variant.GetDatepartFormula(Expression::DATEADD, Expression::DP_QUARTER, false), quarter);
    // The variant does replace the addition row, yet the quarter formula above keeps the INTERVAL
    // text. A formula is composed once from the rows of that moment, so a row replaced later does
    // not reach it; the order of registration matters.
    EXPECT_EQ(TemplateOf(variant, Expression::OPFN_PLUS, {Type::DateTime, Type::Int}),
        TString(u"(%1 + make_interval(days => %2))"));

    EXPECT_EQ(parent.GetSupportedAggTypes(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(variant.GetSupportedAggTypes().count(10), 1u);
    // A row's trailing bool: the table's usual false, ISDATE's own true.
    bool isDateFlag = false;
    // Both variables start as the opposite of what is expected, so a row that the walk never meets
    // fails the test instead of passing unseen.
    bool upperFlag = true;
    parent.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (row.function->name == u"ISDATE")
            isDateFlag = row.flag;
        if (row.function->name == u"UPPER")
            upperFlag = row.flag;
    });
    EXPECT_TRUE(isDateFlag);
    EXPECT_FALSE(upperFlag);
}

TEST(DialectFramework, AnODBCDialectsTableHoldsTheBaseRowsUnderItsOwn)
{
    const ToyODBCDialect &dialect = *ToyODBCDialect::Singleton();
    EXPECT_EQ(TemplateOf(dialect, u"ABS", {Type::Real}), TString(u"ABS(%1)"));
    // UCASE is the dialect's own text in the place of the base row, while LOWER still has the
    // plain base text. The variants tested below change LOWER to LCASE, so this line also shows
    // that their rows do not leak into the parent.
    EXPECT_EQ(TemplateOf(dialect, u"UPPER", {Type::Str}), TString(u"UCASE(%1)"));
    EXPECT_EQ(TemplateOf(dialect, u"LOWER", {Type::Str}), TString(u"LOWER(%1)"));
    // Conversion rows take the dialect's own AddCorvaneTypeConversion: its override, the record's
    // ODBC type for a string, the SQL-92 CAST for the rest.
    EXPECT_EQ(TemplateOf(dialect, u"INT", {Type::Real}), TString(u"CAST(FLOOR(%1) AS BIGINT)"));
    EXPECT_EQ(TemplateOf(dialect, u"STR", {Type::Int}), TString(u"{fn CONVERT(%1, SQL_VARCHAR)}"));
    EXPECT_EQ(TemplateOf(dialect, u"FLOAT", {Type::Int}), TString(u"CAST(%1 AS DOUBLE PRECISION)"));
    EXPECT_EQ(dialect.GetSupportedAggTypes(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(dialect.GetMaxIdentifierLength(), 63);
    // The record in the dialect equals the shared one but lives at another address, so it is a
    // copy: changing one after construction would not change the other.
    EXPECT_EQ(&dialect.GetDialectProperties() == &ToyODBCDialect::GetProperties(), false);
    EXPECT_EQ(dialect.GetDialectProperties(), ToyODBCDialect::GetProperties());
    EXPECT_EQ(dialect.GetDialectLimitations().topStyle, GenericODBC::TS_LIMIT);
}

TEST(DialectFramework, AStyleAVariantBuildsItsTableOnceFromItsOwnRecord)
{
    // The counter runs on through the whole process, so the test takes the difference around a
    // single construction. Nothing else that builds a ToyODBCDialect may stand between the two
    // readings, the first call of its Singleton() included.
    const int before = ToyODBCDialect::s_definitions;
    const ToyODBCVariantA variant;
    EXPECT_EQ(ToyODBCDialect::s_definitions - before, 1);
    EXPECT_EQ(TemplateOf(variant, u"LOWER", {Type::Str}), TString(u"LCASE(%1)"));
    EXPECT_EQ(TemplateOf(variant, u"LEFT", {Type::Str, Type::Int}), TString(u"SUBSTRING(%1 FROM 1 FOR %2)"));
    EXPECT_EQ(TemplateOf(variant, u"INT", {Type::Real}), TString(u"CAST(FLOOR(%1) AS BIGINT)"));
    EXPECT_EQ(variant.GetMaxIdentifierLength(), 127);
    // Its record is a changed copy: the parent's keeps what the copy dropped.
    EXPECT_EQ(variant.GetDialectProperties().capabilities.count(ToyDialects::kDroppedCapability), 0u);
    EXPECT_EQ(ToyODBCDialect::GetProperties().capabilities.count(ToyDialects::kDroppedCapability), 1u);
    // One capability fewer in total, which together with the two counts above means that the
    // dropped one accounts for the whole difference in size.
    EXPECT_EQ(
        ToyODBCVariantA::GetProperties().capabilities.size() + 1, ToyODBCDialect::GetProperties().capabilities.size());
}

TEST(DialectFramework, AStyleBVariantRebuildsItsTableWithItsOwnOperations)
{
    const int before = ToyODBCDialect::s_definitions;
    const ToyODBCVariantB variant;
    // Two definitions, where style A needs one: the table is first built as the parent's and then
    // registered once more, when the variant's own operations apply.
    EXPECT_EQ(ToyODBCDialect::s_definitions - before, 2);
    // Here the two styles part. Style A keeps the parent's CAST(FLOOR(%1) AS BIGINT) for INT,
    // while the second pass of style B goes through the variant's conversion and writes TRUNC(%1).
    EXPECT_EQ(TemplateOf(variant, u"INT", {Type::Real}), TString(u"TRUNC(%1)"));
    EXPECT_EQ(TemplateOf(variant, u"LOWER", {Type::Str}), TString(u"LCASE(%1)"));
    EXPECT_EQ(TemplateOf(variant, u"ABS", {Type::Int}), TString(u"ABS(%1)"));
    // Rows registered again take their own places: no signature is there twice.
    EXPECT_EQ(variant.GetFunctionSet().GetCount(), ToyODBCDialect::Singleton()->GetFunctionSet().GetCount() + 1);
    EXPECT_EQ(variant.GetDialectProperties().datePartSet, (std::set<int32_t>{6}));
    EXPECT_TRUE(ToyODBCDialect::GetProperties().datePartSet.empty());
}

TEST(DialectFramework, FieldsNoBuilderSetsKeepTheirDefaults)
{
    // Nothing is assigned before the checks, so the numbers and flags must get their values from
    // the record itself. A builder may leave a field alone because of this; a new field without a
    // default would break that rule.
    const GenericODBC::DialectProperties defaults;
    EXPECT_EQ(defaults.leadCode, 0u);
    EXPECT_FALSE(defaults.leadFlag || defaults.flag1 || defaults.flag2 || defaults.flag3 || defaults.flag4);
    EXPECT_EQ(defaults.maxIdentifierLength, 0u);
    EXPECT_EQ(defaults.topStyle, 0);
    EXPECT_TRUE(defaults.identifierQuote.empty() && defaults.spareText.empty() && defaults.identifierChars.empty());
    EXPECT_TRUE(defaults.supportedAggregations.empty() && defaults.capabilities.empty() &&
        defaults.secondaryCapabilities.empty() && defaults.codeSet.empty() && defaults.datePartSet.empty() &&
        defaults.extraSetA.empty() && defaults.datePartSetB.empty() && defaults.extraSetB.empty() &&
        defaults.datePartSetC.empty() && defaults.typeConversions.empty() &&
        defaults.secondaryTypeConversions.empty() && defaults.odbcConversions.empty() && defaults.odbcTypeOf.empty() &&
        defaults.smallSetA.empty() && defaults.smallSetB.empty());
    for (const std::set<uint8_t> &set : defaults.datePartSetsA)
        EXPECT_TRUE(set.empty());

    const GenericODBC::DialectProperties &toy = ToyODBCDialect::GetProperties();
    EXPECT_TRUE(toy.spareText.empty());
    EXPECT_FALSE(toy.flag2 || toy.flag3 || toy.flag4);
    EXPECT_TRUE(toy.extraSetA.empty() && toy.secondaryCapabilities.empty() && toy.odbcConversions.empty());
    EXPECT_EQ(&ToyODBCDialect::GetProperties(), &toy);
}

TEST(DialectFramework, ASlotHoldingAnythingButItsClassIsABadCast)
{
    boost::any number(42);
    EXPECT_THROW(DialectInstance::ExtractInstance<ToySQLDialect>(&number), boost::bad_any_cast);
    EXPECT_THROW(DialectInstance::ExtractProperties(&number), boost::bad_any_cast);
    // Not even a derived class: the creator and the extractor are a pair.
    boost::any derived(std::shared_ptr<ToySQL2Dialect>(new ToySQL2Dialect()));
    // boost::any compares the exact type it holds. A shared_ptr to the derived class converts to a
    // shared_ptr to the base in ordinary code, but it is a different type, so the cast throws
    // instead of converting.
    EXPECT_THROW(DialectInstance::ExtractInstance<ToySQLDialect>(&derived), boost::bad_any_cast);
    boost::any own(std::shared_ptr<ToySQL2Dialect>(new ToySQL2Dialect()));
    EXPECT_NE(DialectInstance::ExtractInstance<ToySQL2Dialect>(&own), nullptr);
}

class PairDialect : public SQLDialect
{
public:
    PairDialect(bool first, bool second)
        : SQLDialect(TString(u"pair"), VersionNumber(), true), m_first(first), m_second(second)
    { }
    static const PairDialect *Singleton(bool first, bool second)
    {
        // One slot for each pair of arguments, with the bools as indexes 0 and 1: (true, false)
        // uses slots[1][0] and (false, true) uses slots[0][1]. The arguments passed on to the
        // constructor thus always agree with the slot.
        static void *slots[2][2] = {};
        return DialectInstance::InitSingleton<PairDialect>(&slots[first][second], first, second);
    }
    bool m_first;
    bool m_second;
};

class NamedDialect : public SQLDialect
{
public:
    explicit NamedDialect(const TString &name) : SQLDialect(name, VersionNumber(), true) { }
    static const NamedDialect *Singleton(const TString &name)
    {
        // One slot whatever the name, unlike PairDialect: the name is no part of the key. The
        // first call decides it, and a later call with another name gets the same object, still
        // carrying the first name.
        static void *slot = nullptr;
        return DialectInstance::InitSingleton<NamedDialect>(&slot, name);
    }
};

TEST(DialectFramework, ParameterisedInstancesAreBuiltWithTheFirstCallsArguments)
{
    for (const bool first : {false, true}) {
        for (const bool second : {false, true}) {
            const PairDialect *dialect = PairDialect::Singleton(first, second);
            EXPECT_EQ(dialect->m_first, first);
            EXPECT_EQ(dialect->m_second, second);
            EXPECT_EQ(PairDialect::Singleton(first, second), dialect);
        }
    }
    // Tells the two mixed pairs apart, which an index made from the number of true arguments would
    // not: 1 + 0 and 0 + 1 are the same.
    EXPECT_NE(PairDialect::Singleton(true, false), PairDialect::Singleton(false, true));
    const NamedDialect *named = NamedDialect::Singleton(TString(u"first-name"));
    EXPECT_EQ(NamedDialect::Singleton(TString(u"second-name")), named);
    EXPECT_EQ(named->GetClass(), TString(u"first-name"));
}

// A row and an aggregation prepared at construction and published later, as a connection may add
// what it finds its server supports to a shared dialect.
class HiddenRowsDialect : public SQLDialect
{
public:
    HiddenRowsDialect() : SQLDialect(TString(u"hidden"), VersionNumber(), true)
    {
        AddFunction1(TString(u"ABS"), Expression::FC_NUMBER, Type::Real, TString(), Type::Real, false);
        // The lambda runs during construction, but what it adds is set aside as a group instead of
        // entering the visible table. The number returned is the handle for publishing it; this
        // first group is number 0, as the test asks for it.
        m_median = PrepareHiddenRows([this] {
            AddFunctionAgg(TString(u"MEDIAN"), Expression::FC_AGGREGATE, Type::Real, TString(u"MEDIAN(%1)"),
                TString(u"%1"), Type::Real, false);
            AddSupportedAgg(10);
        });
    }
    // Const because shared dialects are handed out as pointers to const, and publishing has to
    // work through them.
    void AddMedianSupport() const { PublishHiddenRows(m_median); }

private:
    size_t m_median = 0;
};

TEST(DialectFramework, HiddenRowsAppearWholeToReadersThatTakeNoLock)
{
    const HiddenRowsDialect dialect;
    EXPECT_FALSE(dialect.TryResolveFunction(TString(u"MEDIAN"), {Type::Real}));
    EXPECT_EQ(dialect.GetSupportedAggTypes().count(10), 0u);
    EXPECT_FALSE(dialect.IsHiddenGroupPublished(0));

    std::atomic<bool> published{false};
    std::atomic<int> halfTables{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 8; ++reader) {
        readers.emplace_back([&] {
            for (;;) {
                // Read before the table, so that each reader's last pass begins after publication.
                // Read afterwards, it could end the loop when the reader had seen nothing but the
                // old table.
                const bool done = published;
                // Taken once for each pass, so that the count and the lookup speak of the same
                // table. Two calls could fall on either side of the publication and report a
                // mismatch that no table had. The table behind this reference must also stay alive
                // after a newer one is published.
                const Expression::FunctionSet &functions = dialect.GetFunctionSet();
                const size_t count = functions.GetCount();
                const bool hasMedian = functions.HasFunction(TString(u"MEDIAN"));
                // Two states are whole: one row (ABS) without MEDIAN, or two rows with it. Any
                // other pair, such as two rows of which none is found as MEDIAN, is a table caught
                // halfway.
                if ((count == 2) != hasMedian || (count != 1 && count != 2))
                    ++halfTables;
                if (done)
                    return;
            }
        });
    }
    dialect.AddMedianSupport();
    published = true;
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(halfTables, 0);
    EXPECT_TRUE(dialect.TryResolveFunction(TString(u"MEDIAN"), {Type::Real}));
    EXPECT_EQ(dialect.GetSupportedAggTypes().count(10), 1u);
    // A second publication changes nothing.
    dialect.AddMedianSupport();
    EXPECT_EQ(dialect.GetFunctionSet().GetCount(), 2u);
    EXPECT_TRUE(dialect.IsHiddenGroupPublished(0));
}

} // namespace
