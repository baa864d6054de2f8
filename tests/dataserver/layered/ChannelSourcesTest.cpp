/*
 * Checks how rows committed through a sink reach a session's temporary table, and how a wrapper
 * presents an inner source's columns under the types a caller declared. The commit tests run once
 * per temporary-table mode: the mode's callbacks define a table in one of two singleton states,
 * the sink commits to it under the session context the fixture installs, and the callbacks read it
 * back. The wrapper tests stack a LayeredWrapperTupleSource on a VectorTupleSource and compare
 * records and values with those requested. A last test covers the vector source alone, the
 * in-memory input of the wrapper tests.
 */
#include "dataserver/layered/CommitTupleSink.h"
#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/LayeredWrapperTupleSource.h"
#include "dataserver/layered/VectorTupleSource.h"

#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace channel_sources_test {

QualifiedName SinkTable(const char16_t *name)
{
    return QualifiedName::ParseUnquoted(TString(name));
}

// The remote alias differs from the local name on purpose: "id" gets the alias "X_id". A check
// that expects "id" therefore fails if the alias is used in place of the name.
MetadataRecord IntColumn(const char16_t *name)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_I8, DT_INTEGER);
    column.SetRemoteAlias(u"X_" + TString(name));
    return column;
}

RefCntPtr<Tuple> Row(int value)
{
    return new Tuple({DataValue(value)});
}

// Reads the first value of each row only, so it suits the one-column rows that Row makes.
std::vector<int> Values(const QueryRows &rows)
{
    std::vector<int> values;
    for (const RefCntPtr<Tuple> &row : rows)
        values.push_back(static_cast<int>(row->GetValues()[0].GetInt()));
    return values;
}

// One temporary-table mode: how a table is defined in its state and read back.
struct TempTableMode
{
    // Becomes part of the session id, which keeps the two modes' tables apart in the singleton
    // states.
    const char *name;
    // Picks the feature flag's setting in SetUp, the suffix of the test's name, and which entry of
    // kModes counts as the other mode.
    bool logicalQueries;
    std::function<void(const TString &session, const QualifiedName &table, const QueryRows &rows)> define;
    // Gives nullopt when the session has no such table, which differs from a table without rows.
    // It also checks that the table's defining query is still there, so each read after a commit
    // tests that too.
    std::function<std::optional<std::vector<int>>(const TString &session, const QualifiedName &table)> rows;
    // Dereferences the stored table without a lookup check, so call it only for a table known to
    // exist.
    std::function<std::vector<TString>(const TString &session, const QualifiedName &table)> columnNames;
};

std::vector<TString> Names(const QueryColumns &columns)
{
    std::vector<TString> names;
    for (const MetadataRecord &column : columns)
        names.push_back(column.GetLocalName().GetLeafValue());
    return names;
}

// The order matters: the missing-table test finds the opposite mode by index, 0 for query
// functions and 1 for logical queries.
const TempTableMode kModes[] = {
    {"query functions", false,
        [](const TString &session, const QualifiedName &table, const QueryRows &rows) {
            // The table carries a top-0 query over another relation beside its rows. The reader
            // below expects that query back, so a commit that rebuilds the table must carry it
            // over.
            DataServerQFTempTableState::GetInstance()->AddTempTable(
                new TuplesQueryFunction(
                    {IntColumn(u"id")}, rows, new TopNQueryFunction(new TableQueryFunction(SinkTable(u"sqlproxy")), 0)),
                session, table);
        },
        [](const TString &session, const QualifiedName &table) -> std::optional<std::vector<int>> {
            const auto stored = DataServerQFTempTableState::GetInstance()->GetTempTable(session, table);
            if (!stored)
                return std::nullopt;
            EXPECT_TRUE(stored->HasTop0Query());
            return Values(stored->GetTuples());
        },
        [](const TString &session, const QualifiedName &table) {
            return Names(DataServerQFTempTableState::GetInstance()->GetTempTable(session, table)->GetColumns());
        }},
    {"logical queries", true,
        [](const TString &session, const QualifiedName &table, const QueryRows &rows) {
            // Besides the top-0 query, this form holds a text, "named", which must also survive a
            // commit that puts a new operator in the table's place.
            DataServerLQTempTableState::GetInstance()->AddTempTable(
                std::make_shared<const LogicalQuery::TuplesLogicalOp>(
                    std::make_shared<const QueryColumns>(QueryColumns{IntColumn(u"id")}),
                    std::make_shared<const QueryRows>(rows),
                    std::make_shared<LogicalQuery::TopNLogicalOp>(
                        std::make_shared<LogicalQuery::RelationLogicalOp>(SinkTable(u"sqlproxy")), 0),
                    TString(u"named")),
                session, table);
        },
        [](const TString &session, const QualifiedName &table) -> std::optional<std::vector<int>> {
            const auto stored = DataServerLQTempTableState::GetInstance()->GetTempTable(session, table);
            if (!stored)
                return std::nullopt;
            EXPECT_TRUE(stored->GetTop0());
            EXPECT_EQ(stored->GetText(), TString(u"named"));
            return Values(*stored->GetRows());
        },
        [](const TString &session, const QualifiedName &table) {
            return Names(*DataServerLQTempTableState::GetInstance()->GetTempTable(session, table)->GetColumns());
        }},
};

// Gives each test a session of its own and sets the flag that selects the temporary-table mode.
// Both states are reached through GetInstance and outlive a test, so what a test stores has to be
// removed by session afterwards.
class ChannelSourcesCommit : public ::testing::TestWithParam<TempTableMode>
{
protected:
    void SetUp() override
    {
        // Joins the mode's name and the test's name, so no two tests here share a session; a table
        // "t" left by one can't be seen by another.
        m_session = TString::fromUtf8(std::string("commit/") + GetParam().name + "/" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        RefCntPtr<SessionContext> context(new SessionContext());
        context->SetSessionId(m_session);
        // Commit hands the sink a table and columns but no session, so the context installed here
        // is what ties the table's name to m_session.
        m_restorer.emplace(context);
        if (GetParam().logicalQueries)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLogicalQueryTempTables);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
    }
    void TearDown() override
    {
        // The flag is process-wide, so it is switched off after either mode and later tests don't
        // inherit the logical one.
        FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
        DataServerQFTempTableState::GetInstance()->RemoveSession(m_session);
        DataServerLQTempTableState::GetInstance()->RemoveSession(m_session);
        m_restorer.reset();
    }

    // A sink given rows and finished; the sink's own columns differ from the table's.
    static void Commit(const QualifiedName &table, std::initializer_list<int> values)
    {
        RefCntPtr<CommitTupleSink> sink(new CommitTupleSink(table, {IntColumn(u"ignored")}));
        for (int value : values)
            sink->AddTuple(Row(value));
        // Finish is called even when no tuple was added, which is how the empty commit is
        // exercised.
        sink->Finish();
    }

    TString m_session;
    std::optional<SessionContextRestorer> m_restorer;
};

// Two commits of {1, 2} and {3} must read back as {1, 2, 3}: the second appends and doesn't
// overwrite. The column is still "id", though both sinks were built with a column named "ignored".
TEST_P(ChannelSourcesCommit, SecondSinksRowsComeAfterTheFirstsAndTheTableKeepsItsColumns)
{
    const QualifiedName table = SinkTable(u"t");
    GetParam().define(m_session, table, {});
    Commit(table, {1, 2});
    Commit(table, {3});
    EXPECT_EQ(GetParam().rows(m_session, table), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(GetParam().columnNames(m_session, table), (std::vector<TString>{u"id"}));
}

// Starts from one row, 7, and commits none. Row 7 must still be there, and the reader's own checks
// show that the replacement kept the table's query as well.
TEST_P(ChannelSourcesCommit, AnEmptyCommitReplacesTheTableWithTheSameRows)
{
    const QualifiedName table = SinkTable(u"t");
    GetParam().define(m_session, table, {Row(7)});
    Commit(table, {});
    EXPECT_EQ(GetParam().rows(m_session, table), (std::vector<int>{7}));
}

TEST_P(ChannelSourcesCommit, AMissingTableIsRefusedAndNothingIsStored)
{
    // Defined in the other mode's state, or for another session: neither counts.
    const TempTableMode &other = kModes[GetParam().logicalQueries ? 0 : 1];
    // Three ways to be absent: "missing" is defined nowhere, "elsewhere" lies in the other mode's
    // state under this session, and "theirs" lies in this mode's state under another session.
    other.define(m_session, SinkTable(u"elsewhere"), {Row(1)});
    GetParam().define(m_session + u"-other", SinkTable(u"theirs"), {Row(1)});
    for (const char16_t *name : {u"missing", u"elsewhere", u"theirs"}) {
        SCOPED_TRACE(TString(name).toUtf8());
        try {
            Commit(SinkTable(name), {5});
            ADD_FAILURE() << "the commit succeeded";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetMessage(), u"Cannot commit data to table " + TString(name) + u"; it does not exist!");
            EXPECT_EQ(failure.GetType(), 4);
        }
        // A refused commit must not create the table as a side effect: the row 5 offered above is
        // nowhere to be found.
        EXPECT_EQ(GetParam().rows(m_session, SinkTable(name)), std::nullopt);
    }
    // The table of the same name in the other state still holds its single row, so the commit
    // didn't fall back to that state.
    EXPECT_EQ(other.rows(m_session, SinkTable(u"elsewhere")), (std::vector<int>{1}));
    // TearDown clears m_session only, so the second session is removed here. Which state holds it
    // depends on the mode, hence both calls.
    DataServerQFTempTableState::GetInstance()->RemoveSession(m_session + u"-other");
    DataServerLQTempTableState::GetInstance()->RemoveSession(m_session + u"-other");
}

INSTANTIATE_TEST_SUITE_P(BothModes, ChannelSourcesCommit, ::testing::ValuesIn(kModes),
    [](const ::testing::TestParamInfo<TempTableMode> &info) {
        // GoogleTest allows no spaces in a parameter's name, so the modes' own names, such as
        // "query functions", can't serve here.
        return info.param.logicalQueries ? "Logical" : "Functions";
    });

// A null family leaves the family name unset, which HasFamilyName tells apart from a set one. The
// OLE DB type stays DBTYPE_I8 whatever the local type is, so only the local type varies between
// cases.
MetadataRecord TypedColumn(const char16_t *name, DataType localType, bool layered, const char16_t *family)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_I8, localType);
    column.SetLayered(layered);
    if (family)
        column.SetFamilyName(TString(family));
    return column;
}

// Requests are matched to the inner columns by name. Column a takes its request's type, layered
// flag and family; b is requested twice; c isn't requested; and "absent" matches nothing, so it
// adds no column and the count stays 3.
TEST(ChannelSources, TheWrapperGivesBackWhatWasRequestedColumnByColumn)
{
    // The engine's records: integers, not layered, with a family name each.
    RefCntPtr<TupleSource> inner(new VectorTupleSource(
        {TypedColumn(u"a", DT_INTEGER, false, u"engine"), TypedColumn(u"b", DT_INTEGER, false, u"engine"),
            TypedColumn(u"c", DT_INTEGER, false, u"engine")},
        {new Tuple({DataValue(1), DataValue(2), DataValue(3)})}));
    RefCntPtr<TupleSource> wrapped(new LayeredWrapperTupleSource(
        {TypedColumn(u"a", DT_STRING, true, u"wanted"), TypedColumn(u"b", DT_INTEGER, false, u"first"),
            TypedColumn(u"b", DT_REAL, true, nullptr), TypedColumn(u"absent", DT_BOOLEAN, true, u"x")},
        inner));

    struct Expected
    {
        DataType localType;
        bool layered;
        std::optional<TString> family;
    };
    const Expected kExpected[] = {
        {DT_STRING, true, TString(u"wanted")},
        // The later record of the same name counts; it has no family name, so the engine's goes.
        {DT_REAL, true, std::nullopt},
        // Not requested: the engine's record as it was.
        {DT_INTEGER, false, TString(u"engine")},
    };
    ASSERT_EQ(wrapped->GetColumnCount(), 3u);
    for (unsigned columnIndex = 0; columnIndex < 3; ++columnIndex) {
        SCOPED_TRACE(columnIndex);
        const MetadataRecord record = wrapped->GetColumnMetadata(columnIndex);
        EXPECT_EQ(record.GetLocalType(), kExpected[columnIndex].localType);
        EXPECT_EQ(record.IsLayered(), kExpected[columnIndex].layered);
        EXPECT_EQ(record.HasFamilyName(), kExpected[columnIndex].family.has_value());
        // A record without a family name answers with an empty string, so b is expected to give
        // TString() here and false above.
        EXPECT_EQ(record.GetFamilyName(), kExpected[columnIndex].family.value_or(TString()));
        // Only the record is corrected.
        EXPECT_EQ(wrapped->GetColumnDataType(columnIndex), DT_INTEGER);
    }
    ASSERT_TRUE(wrapped->HasMoreTuples());
    // Column c wasn't requested, so its value 3 must come through the wrapper unchanged.
    EXPECT_EQ(wrapped->NextTuple()->GetValues()[2], DataValue(3));
    EXPECT_FALSE(wrapped->HasMoreTuples());
}

DataValue Text(const char16_t *text)
{
    return DataValue(GetUnknownCollation(), TString(text));
}

// The types a definition declares, in the order of the expectations below.
const DataType kDeclaredTypes[] = {DT_INTEGER, DT_REAL, DT_STRING, DT_DATETIME, DT_BOOLEAN, DT_DATE};

// One value as the engine delivers it, with the outcome for each declared type. The outcomes are
// matched to kDeclaredTypes by position, so a type added there needs an entry in every case; an
// entry left out is an empty optional and reads as a refusal.
struct ServedTypeCase
{
    const char *read;
    DataType readType;
    DataValue value;
    // Per declared type: the value served, or nothing when the column is refused.
    std::optional<DataValue> served[std::size(kDeclaredTypes)];
};

const std::optional<DataValue> kRefused;

// Conversions go one way. Integer 42 is served as 42.0, but real 2.5 is refused as an integer; a
// date is served as a date-time at midnight, but a date-time is refused as a date. For text the
// value decides: "-17" passes as integer and real, while 18446744073709551615 is above the signed
// 64-bit maximum, 9223372036854775807, and passes as real but not as integer. Each type here can
// be served as text.
const ServedTypeCase kServedTypeCases[] = {
    {"integer", DT_INTEGER, DataValue(42), {DataValue(42), DataValue(42.0), Text(u"42"), kRefused, kRefused, kRefused}},
    {"real", DT_REAL, DataValue(2.5), {kRefused, DataValue(2.5), Text(u"2.5"), kRefused, kRefused, kRefused}},
    {"text", DT_STRING, Text(u"north"), {kRefused, kRefused, Text(u"north"), kRefused, kRefused, kRefused}},
    {"exact decimal text", DT_STRING, Text(u"12345678901234567890.1234567890"),
        {kRefused, DataValue(12345678901234567890.1234567890), Text(u"12345678901234567890.1234567890"), kRefused,
            kRefused, kRefused}},
    {"unsigned 64-bit integer text", DT_STRING, Text(u"18446744073709551615"),
        {kRefused, DataValue(18446744073709551615.0), Text(u"18446744073709551615"), kRefused, kRefused, kRefused}},
    {"integer text", DT_STRING, Text(u"-17"),
        {DataValue(-17), DataValue(-17.0), Text(u"-17"), kRefused, kRefused, kRefused}},
    {"date-time", DT_DATETIME, DataValue(DateTime(2024, 3, 5, 6, 7, 8)),
        {kRefused, kRefused, Text(u"2024-03-05 06:07:08"), DataValue(DateTime(2024, 3, 5, 6, 7, 8)), kRefused,
            kRefused}},
    {"boolean", DT_BOOLEAN, DataValue(true), {kRefused, kRefused, Text(u"true"), kRefused, DataValue(true), kRefused}},
    {"date", DT_DATE, DataValue(DateTime(2024, 3, 5), DT_DATE),
        {kRefused, kRefused, Text(u"2024-03-05"), DataValue(DateTime(2024, 3, 5)), kRefused,
            DataValue(DateTime(2024, 3, 5), DT_DATE)}},
    // A type the engine does not know: each value converts by its own.
    {"unknown, an integer value", DT_UNKNOWN, DataValue(42),
        {DataValue(42), DataValue(42.0), Text(u"42"), kRefused, kRefused, kRefused}},
};

// Crosses each case with each declared type. A refusal has to come from the wrapper's constructor,
// before a row has been handed out, so a reader never gets part of a result and then an error.
TEST(LayeredWrapperTupleSource, AColumnAskedForAsAnotherTypeIsConvertedOrRefusedBeforeAnyBlockFails)
{
    for (const ServedTypeCase &testCase : kServedTypeCases) {
        for (std::size_t declared = 0; declared < std::size(kDeclaredTypes); ++declared) {
            const DataType servedType = kDeclaredTypes[declared];
            SCOPED_TRACE(std::string(testCase.read) + " declared as type " + std::to_string(servedType));
            // Built anew on each pass, since a source hands out its rows once. The second row
            // holds a null in the tested column, and "id" is left out of the request to show that
            // its values pass untouched.
            RefCntPtr<TupleSource> inner(
                new VectorTupleSource({TypedColumn(u"amount", testCase.readType, false, nullptr),
                                          TypedColumn(u"id", DT_INTEGER, false, nullptr)},
                    {new Tuple({testCase.value, DataValue(1)}),
                        new Tuple({DataValue::MakeNull(testCase.readType), DataValue(2)})}));
            const std::vector<MetadataRecord> requested{TypedColumn(u"amount", servedType, true, nullptr)};
            const std::optional<DataValue> &expected = testCase.served[declared];
            if (!expected) {
                try {
                    LayeredWrapperTupleSource refused(requested, inner);
                    ADD_FAILURE() << "served";
                } catch (const DataSourceException &failure) {
                    EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
                    // The message must name the column, so that a user can tell which declaration
                    // was refused.
                    EXPECT_NE(failure.GetMessage().toUtf8().find("amount"), std::string::npos)
                        << failure.GetMessage().toUtf8();
                }
                continue;
            }
            RefCntPtr<TupleSource> wrapped(new LayeredWrapperTupleSource(requested, inner));
            EXPECT_EQ(wrapped->GetColumnMetadata(0).GetLocalType(), servedType);
            // The declared type shows in the metadata record only; GetColumnDataType still gives
            // the type read from the engine, even where the values are converted.
            EXPECT_EQ(wrapped->GetColumnDataType(0), testCase.readType) << "the inner source answers";
            ASSERT_TRUE(wrapped->HasMoreTuples());
            const RefCntPtr<Tuple> first = wrapped->NextTuple();
            EXPECT_EQ(first->GetValues()[0], *expected) << first->GetValues()[0].GetString().toUtf8();
            EXPECT_EQ(first->GetValues()[1], DataValue(1)) << "a column not asked for is as it was";
            ASSERT_TRUE(wrapped->HasMoreTuples());
            // A null is served as null under each accepted type and is no ground for refusal.
            EXPECT_TRUE(wrapped->NextTuple()->GetValues()[0].IsNull());
            EXPECT_FALSE(wrapped->HasMoreTuples());
        }
    }
}

// The offending value is the third row, behind a number and a null, yet construction must throw.
// The wrapper therefore can't judge a text column by its first value.
TEST(LayeredWrapperTupleSource, ATextValueThatIsNoNumberRefusesTheColumnWhereverItsRowLies)
{
    RefCntPtr<TupleSource> inner(new VectorTupleSource({TypedColumn(u"amount", DT_STRING, false, nullptr)},
        {new Tuple({Text(u"1.5")}), new Tuple({DataValue::MakeNull(DT_STRING)}), new Tuple({Text(u"")}),
            new Tuple({Text(u"0.25")})}));
    EXPECT_THROW(
        LayeredWrapperTupleSource({TypedColumn(u"amount", DT_REAL, false, nullptr)}, inner), DataSourceException)
        << "an empty text is no number";

    // The same column without the empty text is accepted. The null keeps its place between the
    // numbers, and " 0.25 " becomes 0.25, so blanks around a number are allowed.
    RefCntPtr<TupleSource> numbers(new VectorTupleSource({TypedColumn(u"amount", DT_STRING, false, nullptr)},
        {new Tuple({Text(u"1.5")}), new Tuple({DataValue::MakeNull(DT_STRING)}), new Tuple({Text(u" 0.25 ")})}));
    LayeredWrapperTupleSource wrapped({TypedColumn(u"amount", DT_REAL, false, nullptr)}, numbers);
    std::vector<DataValue> values;
    while (wrapped.HasMoreTuples())
        values.push_back(wrapped.NextTuple()->GetValues()[0]);
    // All three rows arrive in order, so checking the values beforehand mustn't use any of them
    // up.
    EXPECT_EQ(values, (std::vector<DataValue>{DataValue(1.5), DataValue::MakeNull(DT_STRING), DataValue(0.25)}));
}

// Reading past the end throws, so callers ask HasMoreTuples before each NextTuple. The columns
// stay available when there are no rows.
TEST(ChannelSources, AVectorSourceHandsOutItsRowsOnceInOrder)
{
    RefCntPtr<VectorTupleSource> empty(new VectorTupleSource({IntColumn(u"id")}, {}));
    EXPECT_FALSE(empty->HasMoreTuples());
    EXPECT_THROW(empty->NextTuple(), CorvaneException);
    EXPECT_EQ(empty->GetColumns().size(), 1u);
    // The key comes from the local name "id", not from the remote alias "X_id" that IntColumn
    // sets.
    EXPECT_EQ(empty->GetColumnKey(0), FieldName::ParseUnquoted(TString(u"id")));

    RefCntPtr<VectorTupleSource> rows(new VectorTupleSource({IntColumn(u"id")}, {Row(1), Row(2)}));
    QueryRows read;
    while (rows->HasMoreTuples())
        read.push_back(rows->NextTuple());
    EXPECT_EQ(Values(read), (std::vector<int>{1, 2}));
    EXPECT_FALSE(rows->HasMoreTuples());
}

} // namespace channel_sources_test
