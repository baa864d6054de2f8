/*
 * Stores temporary tables per session, expands queries that refer to them and checks the resulting
 * function trees. Definition builds a small tuples function around a top-0 query, AddTempTable
 * files it under a session and a table name and returns the object actually stored, and Expand
 * replaces references to that session's tables with what was stored. Most single checks sit in a
 * table of named lambdas run by one test; separate tests cover refused definitions, refused
 * expansions and several threads at once. What one test stores is still there for the next, so
 * session names and row values are kept apart.
 */
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/QFTempTableReferenceExpander.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

QualifiedName Table(const char16_t *name)
{
    return QualifiedName::ParseUnquoted(TString(name));
}

QueryFunctionRef TableRef(const char16_t *name)
{
    return new TableQueryFunction(Table(name));
}

QueryExpressionRef Field(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

FieldName Name(const char16_t *name)
{
    return FieldName::ParseUnquoted(TString(name));
}

// A column whose local name is the given one and whose remote alias is that name with "X_" in
// front, as the layered formatter writes temporary tables.
MetadataRecord QFTableColumn(const char16_t *name)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_I8, DT_INTEGER);
    // Once a table is expanded, its columns appear under this alias: t then has X_id and X_amount
    // as local names, and queries over it must use those names.
    column.SetRemoteAlias(u"X_" + TString(name));
    return column;
}

// Rows (first, second) of columns id and amount over an unordered top-0 query of the source.
RefCntPtr<TuplesQueryFunction> Definition(int first, QueryFunctionRef source = TableRef(u"sqlproxy"))
{
    // Definition(110) holds the rows (110, 1100) and (111, 0). Two calls with the same arguments
    // give separate but equal objects, which is what the sharing cases need. Each case starts from
    // numbers of its own, so it does not find an equal definition left by another case.
    QueryRows rows{
        new Tuple({DataValue(first), DataValue(first * 10)}), new Tuple({DataValue(first + 1), DataValue(0)})};
    // The source is the only table a definition refers to. Passing TableRef(u"ref") makes it
    // depend on a table ref of the session, which decides whether it can be shared.
    return new TuplesQueryFunction(
        {QFTableColumn(u"id"), QFTableColumn(u"amount")}, rows, new TopNQueryFunction(source, 0));
}

// Sessions of one case do not meet those of another: the state is the process's.
TString Session(const std::string &caseName, const char *session)
{
    return TString::fromUtf8(caseName + "/" + session);
}

QueryFunctionRef Expand(const TString &session, const QueryFunctionRef &query)
{
    // The expander is created for one session and one call, so nothing carries over from one
    // expansion to the next except the shared state.
    return QFTempTableReferenceExpander(session)(*query);
}

// Returns a view into the object, not a copy, so the caller must keep the function alive while
// using it; a temporary lasts until the end of its full expression. The function must not be null,
// because the error message asks it for its kind. A wrong kind throws, which ends the case before
// later checks read the wrong type.
template<typename Function>
const Function &As(const QueryFunctionRef &function)
{
    const auto *typed = dynamic_cast<const Function *>(function.get());
    if (!typed)
        throw std::runtime_error(
            "the function is of another kind: " + QueryFunction::GetKindName(function->GetKind()).toUtf8());
    return *typed;
}

std::vector<TString> LocalNames(const TuplesQueryFunction &tuples)
{
    std::vector<TString> names;
    for (const MetadataRecord &column : tuples.GetColumns())
        names.push_back(column.GetLocalName().GetLeafValue());
    return names;
}

DataServerQFTempTableState &State()
{
    return *DataServerQFTempTableState::GetInstance();
}

// The name serves as the failure trace and also as the prefix of the session names, so two cases
// with the same name would share sessions.
struct EdgeCase
{
    const char *name;
    std::function<void(const std::string &caseName)> check;
};

const EdgeCase kEdgeCases[] = {
    {"redefinition replaces and keeps one key",
        [](const std::string &caseName) {
            const TString session = Session(caseName, "s");
            State().AddTempTable(Definition(1), session, Table(u"t"));
            State().AddTempTable(Definition(5), session, Table(u"t"));
            // The first value of the first row tells the two definitions apart: 5 comes from the
            // second call, 1 would mean that the first one survived.
            EXPECT_EQ(
                As<TuplesQueryFunction>(State().GetTempTable(session, Table(u"t"))).GetTuples()[0]->GetValues()[0],
                DataValue(5));
            EXPECT_EQ(State().GetSessionTableCount(session), 1u);
        }},
    {"equal definitions whose references exist in both sessions are shared",
        [](const std::string &caseName) {
            const TString first = Session(caseName, "a"), second = Session(caseName, "b");
            // Both sessions must own a table ref before t is added, since an equal definition is
            // shared only where its references exist.
            for (const TString &session : {first, second})
                State().AddTempTable(Definition(100), session, Table(u"ref"));
            const auto shared = State().AddTempTable(Definition(110, TableRef(u"ref")), first, Table(u"t"));
            // The second definition is a new object, so getting the first one back shows that the
            // state searched for an equal definition and reused it. The comparison is by identity:
            // the next case expects equal definitions to compare as different.
            EXPECT_EQ(State().AddTempTable(Definition(110, TableRef(u"ref")), second, Table(u"t")), shared);
        }},
    {"a session lacking a referenced table gets its own clone",
        [](const std::string &caseName) {
            const TString first = Session(caseName, "a"), second = Session(caseName, "c");
            State().AddTempTable(Definition(200), first, Table(u"ref"));
            const auto stored = State().AddTempTable(Definition(210, TableRef(u"ref")), first, Table(u"t"));
            // Only the first session has ref. The definition equals the stored one, yet the second
            // session must not receive an object that depends on a table it lacks.
            const auto own = State().AddTempTable(Definition(210, TableRef(u"ref")), second, Table(u"t"));
            EXPECT_NE(own, stored);
            EXPECT_EQ(As<TuplesQueryFunction>(own).GetTuples().size(), 2u);
        }},
    {"a reference to sqlproxy never prevents sharing",
        [](const std::string &caseName) {
            const auto stored = State().AddTempTable(Definition(300), Session(caseName, "a"), Table(u"t"));
            // Neither session defines a table sqlproxy, and the two tables have different names,
            // so sharing depends on neither.
            EXPECT_EQ(State().AddTempTable(Definition(300), Session(caseName, "b"), Table(u"u")), stored);
        }},
    {"dropping the last table forgets the session; releasing a session without tables does nothing",
        [](const std::string &caseName) {
            const TString session = Session(caseName, "s");
            State().AddTempTable(Definition(400), session, Table(u"t"));
            State().AddTempTable(Definition(410), session, Table(u"u"));
            State().RemoveTempTable(session, Table(u"t"));
            // Table u is still there, so the session must survive the first drop; only the second
            // one removes it.
            EXPECT_TRUE(State().HasSession(session));
            State().RemoveTempTable(session, Table(u"u"));
            EXPECT_FALSE(State().HasSession(session));
            EXPECT_EQ(State().GetTempTable(session, Table(u"u")), nullptr);
            // The first call names a session that never had a table, the second one that has
            // already been forgotten. Neither may throw or bring the session back.
            State().RemoveSession(Session(caseName, "none"));
            State().RemoveSession(session);
            EXPECT_FALSE(State().HasSession(session));
        }},
    {"a join's right side is looked at first: Union is named before Pivot",
        [](const std::string &caseName) {
            // Both sides are unsupported kinds, and the message names only the one met first.
            // Pivot on the left and Union on the right therefore reveal the order of the search.
            const QueryFunctionRef join = new JoinQueryFunction(new PivotQueryFunction(TableRef(u"a")),
                new UnionQueryFunction({TableRef(u"b"), TableRef(u"c")}), QueryJoinType::Inner, {});
            try {
                State().AddTempTable(Definition(500, join), Session(caseName, "s"), Table(u"t"));
                FAIL() << "a definition with a Union was stored";
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetMessage(),
                    TString(u"TableFinder: unsupported query function, cannot be compiled (Union)"));
                // Definitions refused on storing carry type 14, while refusals during expansion
                // carry type 4.
                EXPECT_EQ(failure.GetType(), 14);
            }
        }},
    {"a projection renaming only X_ columns folds into one tuples function",
        [](const std::string &caseName) {
            const TString session = Session(caseName, "s");
            State().AddTempTable(Definition(600), session, Table(u"t"));
            // Both bindings are plain fields, X_id to id and X_amount to amount. That lets the
            // projection disappear into the table: the result is itself a tuples function with the
            // new names and the same two rows.
            const QueryFunctionRef expanded = Expand(session,
                new ProjectQueryFunction(
                    TableRef(u"t"), {{Name(u"id"), Field(u"X_id")}, {Name(u"amount"), Field(u"X_amount")}}));
            const auto &tuples = As<TuplesQueryFunction>(expanded);
            EXPECT_EQ(LocalNames(tuples), (std::vector<TString>{u"id", u"amount"}));
            EXPECT_EQ(tuples.GetTuples().size(), 2u);
            // The checks walk the top-0 query from the outside in: the renaming projection, a
            // restriction to the two columns used, another projection, then the table sqlproxy.
            // The TopN function from Definition is not among these layers.
            const auto &project = As<ProjectQueryFunction>(tuples.GetTop0Query());
            const auto &restrict = As<RestrictQueryFunction>(project.GetInput());
            EXPECT_EQ(restrict.GetFieldNames(), (std::vector<FieldName>{Name(u"X_id"), Name(u"X_amount")}));
            const auto &inner = As<ProjectQueryFunction>(restrict.GetInput());
            EXPECT_EQ(As<TableQueryFunction>(inner.GetInput()).GetTableName(), Table(u"sqlproxy"));
        }},
    {"a projection with one computed binding stays around the expanded table",
        [](const std::string &caseName) {
            const TString session = Session(caseName, "s");
            State().AddTempTable(Definition(700), session, Table(u"t"));
            const QueryFunctionRef expanded = Expand(session,
                new ProjectQueryFunction(TableRef(u"t"),
                    {{Name(u"id"), Field(u"X_id")},
                        {Name(u"twice"), new FunctionCallQueryExpression(u"+", {Field(u"X_id"), Field(u"X_id")})}}));
            // One computed binding is enough to keep the whole projection, including the plain id
            // binding that could have been folded on its own. The table below it keeps its X_
            // names.
            const auto &project = As<ProjectQueryFunction>(expanded);
            EXPECT_EQ(project.GetBindings().size(), 2u);
            EXPECT_EQ(
                LocalNames(As<TuplesQueryFunction>(project.GetInput())), (std::vector<TString>{u"X_id", u"X_amount"}));
        }},
    {"a restriction over the table moves into the top-0 query",
        [](const std::string &caseName) {
            const TString session = Session(caseName, "s");
            State().AddTempTable(Definition(800), session, Table(u"t"));
            const QueryFunctionRef expanded =
                Expand(session, new RestrictQueryFunction(TableRef(u"t"), {Name(u"X_id")}, 0));
            // The result is the tuples function itself, with no restriction around it; the
            // restriction to X_id is found inside its top-0 query.
            const auto &tuples = As<TuplesQueryFunction>(expanded);
            EXPECT_EQ(As<RestrictQueryFunction>(tuples.GetTop0Query()).GetFieldNames(),
                (std::vector<FieldName>{Name(u"X_id")}));
        }},
    {"a table of another session or none stays a table reference",
        [](const std::string &caseName) {
            State().AddTempTable(Definition(900), Session(caseName, "a"), Table(u"t"));
            // Session b never defined t. The expander leaves the reference as it is instead of
            // throwing or taking the table of session a.
            const QueryFunctionRef expanded = Expand(Session(caseName, "b"), TableRef(u"t"));
            EXPECT_EQ(As<TableQueryFunction>(expanded).GetTableName(), Table(u"t"));
        }},
};

TEST(QFTempTables, EdgeCases)
{
    for (const EdgeCase &edgeCase : kEdgeCases) {
        SCOPED_TRACE(edgeCase.name);
        try {
            // A FAIL inside a check returns only from that lambda, and an exception is turned into
            // a failure below, so the remaining cases run either way.
            edgeCase.check(edgeCase.name);
        } catch (const std::exception &failure) {
            ADD_FAILURE() << failure.what();
        }
    }
}

// The definition used to be stored before the finder refused it: the entry had no table set, and
// the next search for an equal definition asserted on it.
TEST(QFTempTables, RefusedDefinitionLeavesTheStateUnchanged)
{
    struct Refused
    {
        // The name expected between the parentheses of the error message for this source.
        const char16_t *kind;
        QueryFunctionRef source;
    };
    const Refused kRefused[] = {
        {u"Relation", new RelationQueryFunction()},
        {u"Pivot", new PivotQueryFunction(TableRef(u"a"))},
        {u"Over", new OverQueryFunction(TableRef(u"a"))},
        {u"Remote", new RemoteQueryFunction(u"SELECT 1")},
        {u"Union", new UnionQueryFunction({TableRef(u"a")})},
        {u"With", new WithQueryFunction(TableRef(u"a"), {})},
        {u"RunQuery", new RunQueryQueryFunction(u"proc")},
    };
    const TString session(u"refused/s");
    const auto kept = State().AddTempTable(Definition(1000), session, Table(u"t"));
    for (const Refused &refused : kRefused) {
        SCOPED_TRACE(TString(refused.kind).toUtf8());
        // The name t is already defined, so a refusal must keep the old definition; new is not, so
        // a refusal must add nothing. Both together leave the count at one.
        for (const char16_t *table : {u"t", u"new"}) {
            try {
                State().AddTempTable(Definition(1100, refused.source), session, Table(table));
                ADD_FAILURE() << "the definition was stored";
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), 14);
                EXPECT_EQ(failure.GetMessage(),
                    TString(u"TableFinder: unsupported query function, cannot be compiled (") + refused.kind + u")");
            }
        }
        EXPECT_EQ(State().GetTempTable(session, Table(u"t")), kept);
        EXPECT_EQ(State().GetTempTable(session, Table(u"new")), nullptr);
        EXPECT_EQ(State().GetSessionTableCount(session), 1u);
    }
    // An equal definition elsewhere still finds the kept one, which has its table set.
    EXPECT_EQ(State().AddTempTable(Definition(1000), TString(u"refused/other"), Table(u"t")), kept);
}

TEST(QFTempTables, ExpansionRefusesWithAndOrderedTop0Queries)
{
    const TString session(u"refusals/s");
    try {
        // No table has been stored for this session yet, so the refusal comes from the With
        // function itself and not from a table it refers to.
        Expand(session, new WithQueryFunction(TableRef(u"t"), {}));
        FAIL() << "a With function was expanded";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetMessage(), TString(u"Unsupported WithQueryFunction on DataServer."));
        EXPECT_EQ(failure.GetType(), 4);
    }

    QueryRows rows{new Tuple({DataValue(1)})};
    // Storing is outside the try block and has to succeed: the sort on id is accepted here and
    // refused only when a query refers to the table.
    State().AddTempTable(new TuplesQueryFunction({QFTableColumn(u"id")}, rows,
                             new TopNQueryFunction(TableRef(u"sqlproxy"), 0, {{Field(u"id"), true}})),
        session, Table(u"ordered"));
    try {
        Expand(session, TableRef(u"ordered"));
        FAIL() << "an ordered top-0 query was expanded";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(
            failure.GetMessage(), TString(u"Temp table ordered must be defined with unordered top0 query functions"));
        EXPECT_EQ(failure.GetType(), 4);
    }
}

// Sessions define, share, expand and drop tables at once; the thread sanitizer build checks the
// locking.
TEST(QFTempTables, ManySessionsAtOnce)
{
    constexpr int kSessions = 8;
    constexpr int kRounds = 50;
    // Every thread adds to this counter, hence the atomic. The threads only count, and the
    // assertion is made once after they have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> sessions;
    for (int sessionIndex = 0; sessionIndex < kSessions; ++sessionIndex) {
        // The index is captured by value because the loop changes it while the threads run. The
        // counter is captured by reference and outlives them, since they are joined before it goes
        // out of scope.
        sessions.emplace_back([sessionIndex, &failures] {
            const TString session = TString::fromUtf8("many/" + std::to_string(sessionIndex));
            for (int round = 0; round < kRounds; ++round) {
                try {
                    State().AddTempTable(Definition(2000), session, Table(u"ref"));
                    // The first value cycles through 2010, 2011 and 2012, so round 4 stores
                    // Definition(2011). Sessions thus keep redefining t while others look for an
                    // equal definition to share.
                    State().AddTempTable(Definition(2010 + round % 3, TableRef(u"ref")), session, Table(u"t"));
                    const QueryFunctionRef expanded = Expand(session, TableRef(u"t"));
                    if (As<TuplesQueryFunction>(expanded).GetTuples().size() != 2)
                        ++failures;
                    // Odd rounds drop the session, so the next round starts with no tables. Even
                    // rounds leave it, so the next one redefines tables that exist.
                    if (round % 2 == 1)
                        State().RemoveSession(session);
                } catch (const std::exception &) {
                    // An exception leaving a thread function would terminate the whole process, so
                    // it is counted instead.
                    ++failures;
                }
            }
            // Round 49 is odd and has already dropped the session, unless it failed midway.
            // Releasing it again is harmless and ensures the check after the threads finds nothing
            // left.
            State().RemoveSession(session);
        });
    }
    // Joining must come before the counter is read, and before the vector is destroyed, because
    // destroying a thread that is still joinable terminates the process.
    for (std::thread &session : sessions)
        session.join();
    EXPECT_EQ(failures, 0);
    for (int sessionIndex = 0; sessionIndex < kSessions; ++sessionIndex)
        EXPECT_FALSE(State().HasSession(TString::fromUtf8("many/" + std::to_string(sessionIndex))));
}

} // namespace
