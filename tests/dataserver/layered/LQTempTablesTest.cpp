/*
 * Checks how temporary table definitions are stored per session, shared between sessions, and
 * substituted for relation references in logical operator trees. The cases go through one
 * process-wide state object: they add definitions under a session and table name, then either
 * query that state or run the expander on a small tree and inspect the result. Nothing resets the
 * state between cases, so they stay apart by session names built from the case name and by row
 * values no other case uses. Both matter, because equal definitions can be shared across sessions.
 */
#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/LQTempTableReferenceExpander.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A named namespace: the query-function twin of these tests shares the unity batch.
namespace lq_temp_tables_test {

using namespace LogicalQuery;
using Definition = LQTempTableDefinitions::Definition;

QualifiedName TableName(const char16_t *name)
{
    return QualifiedName::ParseUnquoted(TString(name));
}

LogicalOpRef RelationRef(const char16_t *name)
{
    return std::make_shared<RelationLogicalOp>(TableName(name));
}

QueryExpressionRef FieldRef(const char16_t *name)
{
    return new IdentifierLogicalExp(FieldName::ParseUnquoted(TString(name)));
}

FieldName FieldNamed(const char16_t *name)
{
    return FieldName::ParseUnquoted(TString(name));
}

// Local name as given, remote alias with "X_" in front, as the layered formatter writes them.
MetadataRecord AliasedColumn(const char16_t *name)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_I8, DT_INTEGER);
    // The alias is what an expanded table exposes: column "id" is reached as "X_id" after
    // expansion, so the projections in the cases below bind to the X_ names.
    column.SetRemoteAlias(u"X_" + TString(name));
    return column;
}

// Rows (first, first * 10) and (first + 1, 0) of columns id and amount over top0.
Definition TuplesOver(int first, LogicalOpRef top0)
{
    // For first = 10 the rows are (10, 100) and (11, 0). A different first therefore gives a
    // definition unequal to the others, which keeps cases from sharing by accident.
    auto rows = std::make_shared<const QueryRows>(QueryRows{
        new Tuple({DataValue(first), DataValue(first * 10)}), new Tuple({DataValue(first + 1), DataValue(0)})});
    return std::make_shared<const TuplesLogicalOp>(
        std::make_shared<const QueryColumns>(QueryColumns{AliasedColumn(u"id"), AliasedColumn(u"amount")}), rows,
        std::move(top0), TString(u"temp"));
}

// The same over an unordered top 0 of the source.
Definition UnorderedOver(int first, LogicalOpRef source = RelationRef(u"sqlproxy"))
{
    // A count of 0 with no order-by list is the form the expander accepts. The default source is
    // built anew on each call, so two calls with the same first give equal but separate trees.
    return TuplesOver(first, std::make_shared<TopNLogicalOp>(std::move(source), 0));
}

TString SessionOf(const std::string &caseName, const char *session)
{
    // Prefixing the case name gives each case its own sessions: "a" in one case and "a" in another
    // are different keys in the shared state.
    return TString::fromUtf8(caseName + "/" + session);
}

DataServerLQTempTableState &LQState()
{
    return *DataServerLQTempTableState::GetInstance();
}

LogicalOpRef ExpandFor(const TString &session, const LogicalOpRef &query)
{
    // The expander is bound to one session, so the same query can expand for one session and stay
    // a plain relation for another.
    return LQTempTableReferenceExpander(session)(*query);
}

// Casts to the expected operator kind, or throws so that a wrong tree shape ends the case with the
// actual kind in the message. The returned reference points into the tree, so the caller must keep
// the owning LogicalOpRef alive while using it; the cases hold it in a local named expanded.
template<typename Op>
const Op &OpAs(const LogicalOpRef &op)
{
    const auto *typed = dynamic_cast<const Op *>(op.get());
    if (!typed)
        throw std::runtime_error("the operator is of another kind: " + LogicalOp::GetKindName(op->GetKind()).toUtf8());
    return *typed;
}

std::vector<TString> ColumnNames(const TuplesLogicalOp &tuples)
{
    std::vector<TString> names;
    for (const MetadataRecord &column : *tuples.GetColumns())
        names.push_back(column.GetLocalName().GetLeafValue());
    return names;
}

// Needs a non-null definition with at least one row and one value. For tables made by TuplesOver
// this is the first argument, which identifies the definition that was stored.
DataValue FirstValue(const Definition &definition)
{
    return (*definition->GetRows())[0]->GetValues()[0];
}

// One table-driven case. The name is both the trace label and the session prefix, so it must be
// unique: two cases with the same name would work on the same sessions.
struct LQEdgeCase
{
    const char *name;
    std::function<void(const std::string &caseName)> check;
};

// When adding a case, pick first values not used elsewhere in this file, since definitions of
// earlier cases may still be stored when it runs.
const LQEdgeCase kLQEdgeCases[] = {
    {"a relation named like another session's table is not expanded",
        [](const std::string &caseName) {
            LQState().AddTempTable(UnorderedOver(1), SessionOf(caseName, "a"), TableName(u"t"));
            const LogicalOpRef expanded = ExpandFor(SessionOf(caseName, "b"), RelationRef(u"t"));
            EXPECT_EQ(OpAs<RelationLogicalOp>(expanded).GetName(), TableName(u"t"));
        }},
    {"a relation of the session becomes its rows under the aliases, projected over the definition's input",
        [](const std::string &caseName) {
            const TString session = SessionOf(caseName, "s");
            LQState().AddTempTable(UnorderedOver(10), session, TableName(u"t"));
            const LogicalOpRef expanded = ExpandFor(session, RelationRef(u"t"));
            // Expected shape: tuples, then a projection to the X_ names, then the sqlproxy
            // relation. The top-0 operator of the definition is gone and its input sits directly
            // under the projection.
            const auto &tuples = OpAs<TuplesLogicalOp>(expanded);
            EXPECT_EQ(ColumnNames(tuples), (std::vector<TString>{u"X_id", u"X_amount"}));
            EXPECT_EQ(tuples.GetRows()->size(), 2u);
            EXPECT_EQ(tuples.GetText(), TString(u"temp"));
            // The projection alone, with no restriction around it.
            const auto &project = OpAs<ProjectLogicalOp>(tuples.GetTop0());
            EXPECT_EQ(project.GetBindings().size(), 2u);
            EXPECT_EQ(project.GetBindings()[0].first, FieldNamed(u"X_id"));
            EXPECT_EQ(OpAs<RelationLogicalOp>(project.GetInput()).GetName(), TableName(u"sqlproxy"));
        }},
    {"a projection renaming every X_ column folds into one tuples operator with its names",
        [](const std::string &caseName) {
            const TString session = SessionOf(caseName, "s");
            LQState().AddTempTable(UnorderedOver(20), session, TableName(u"t"));
            const LogicalOpRef expanded = ExpandFor(session,
                std::make_shared<ProjectLogicalOp>(RelationRef(u"t"),
                    QueryBindings{
                        {FieldNamed(u"id"), FieldRef(u"X_id")}, {FieldNamed(u"sum"), FieldRef(u"X_amount")}}));
            // The renaming projection disappears as an outer operator. Its names move onto the
            // tuples columns, and its bindings stay as an extra projection in the input:
            // tuples(id, sum), outer projection, inner projection to X_ names, sqlproxy.
            const auto &tuples = OpAs<TuplesLogicalOp>(expanded);
            EXPECT_EQ(ColumnNames(tuples), (std::vector<TString>{u"id", u"sum"}));
            const auto &outer = OpAs<ProjectLogicalOp>(tuples.GetTop0());
            const auto &inner = OpAs<ProjectLogicalOp>(outer.GetInput());
            EXPECT_EQ(OpAs<RelationLogicalOp>(inner.GetInput()).GetName(), TableName(u"sqlproxy"));
        }},
    {"a projection with a computed binding stays around the expanded tuples operator",
        [](const std::string &caseName) {
            const TString session = SessionOf(caseName, "s");
            LQState().AddTempTable(UnorderedOver(30), session, TableName(u"t"));
            // X_id + X_id is not a plain rename, so it cannot be expressed by relabelling the
            // tuples columns and the projection has to remain on top.
            const LogicalOpRef expanded = ExpandFor(session,
                std::make_shared<ProjectLogicalOp>(RelationRef(u"t"),
                    QueryBindings{{FieldNamed(u"id"), FieldRef(u"X_id")},
                        {FieldNamed(u"twice"),
                            new FunctionCallLogicalExp(u"+", {FieldRef(u"X_id"), FieldRef(u"X_id")})}}));
            const auto &project = OpAs<ProjectLogicalOp>(expanded);
            EXPECT_EQ(project.GetBindings().size(), 2u);
            EXPECT_EQ(
                ColumnNames(OpAs<TuplesLogicalOp>(project.GetInput())), (std::vector<TString>{u"X_id", u"X_amount"}));
        }},
    {"a projection over a relation that is no temporary table is cloned as it is",
        [](const std::string &caseName) {
            const LogicalOpRef expanded = ExpandFor(SessionOf(caseName, "s"),
                std::make_shared<ProjectLogicalOp>(
                    RelationRef(u"plain"), QueryBindings{{FieldNamed(u"id"), FieldRef(u"X_id")}}));
            EXPECT_EQ(
                OpAs<RelationLogicalOp>(OpAs<ProjectLogicalOp>(expanded).GetInput()).GetName(), TableName(u"plain"));
        }},
    {"defining the same table twice replaces the definition and keeps one key",
        [](const std::string &caseName) {
            const TString session = SessionOf(caseName, "s");
            LQState().AddTempTable(UnorderedOver(40), session, TableName(u"t"));
            LQState().AddTempTable(UnorderedOver(45), session, TableName(u"t"));
            // 45 comes from the second definition, where 40 would mean the first one survived. The
            // count shows that the name was not registered twice.
            EXPECT_EQ(FirstValue(LQState().GetTempTable(session, TableName(u"t"))), DataValue(45));
            EXPECT_EQ(LQState().GetSessionTableCount(session), 1u);
        }},
    {"equal definitions whose referenced tables exist in both sessions are shared",
        [](const std::string &caseName) {
            const TString first = SessionOf(caseName, "a"), second = SessionOf(caseName, "b");
            for (const TString &session : {first, second})
                LQState().AddTempTable(UnorderedOver(50), session, TableName(u"ref"));
            // Both sessions already have a table "ref", so the reference inside this definition
            // can be resolved in either of them.
            const Definition shared =
                LQState().AddTempTable(UnorderedOver(55, RelationRef(u"ref")), first, TableName(u"t"));
            // Comparing the two pointers tests identity, not equal content: the second call passes
            // a newly built tree and must get back the one stored for the first session.
            EXPECT_EQ(LQState().AddTempTable(UnorderedOver(55, RelationRef(u"ref")), second, TableName(u"t")), shared);
        }},
    {"a table referred to inside a union keeps a session lacking it from sharing",
        [](const std::string &caseName) {
            // Unlike the query-function finder, every kind is taken and its relations are found.
            const TString first = SessionOf(caseName, "a"), second = SessionOf(caseName, "c");
            LQState().AddTempTable(UnorderedOver(60), first, TableName(u"ref"));
            // Called once per definition so that the two unions are equal in content but separate
            // objects. Otherwise the tables would differ in nothing but the session.
            const auto union_ = [] {
                return std::make_shared<UnionLogicalOp>(
                    std::vector<LogicalOpRef>{RelationRef(u"sqlproxy"), RelationRef(u"ref")});
            };
            const Definition stored = LQState().AddTempTable(UnorderedOver(65, union_()), first, TableName(u"t"));
            const Definition own = LQState().AddTempTable(UnorderedOver(65, union_()), second, TableName(u"t"));
            // The second session has no "ref", so it must receive its own definition although an
            // equal one is stored. The row count then confirms that this one is complete.
            EXPECT_NE(own, stored);
            EXPECT_EQ(own->GetRows()->size(), 2u);
        }},
    {"a reference to sqlproxy never prevents sharing",
        [](const std::string &caseName) {
            const Definition stored =
                LQState().AddTempTable(UnorderedOver(70), SessionOf(caseName, "a"), TableName(u"t"));
            // The table names differ here, "t" and "u", so sharing depends on the definition and
            // not on the name. Neither session defines a table called sqlproxy, yet the reference
            // does not block sharing.
            EXPECT_EQ(LQState().AddTempTable(UnorderedOver(70), SessionOf(caseName, "b"), TableName(u"u")), stored);
        }},
    {"dropping the last table forgets the session; releasing a session without tables does nothing",
        [](const std::string &caseName) {
            const TString session = SessionOf(caseName, "s");
            LQState().AddTempTable(UnorderedOver(80), session, TableName(u"t"));
            LQState().AddTempTable(UnorderedOver(85), session, TableName(u"u"));
            // With "t" dropped, "u" still keeps the session known; only the second drop forgets
            // it.
            LQState().RemoveTempTable(session, TableName(u"t"));
            EXPECT_EQ(LQState().GetTempTable(session, TableName(u"t")), nullptr);
            EXPECT_TRUE(LQState().HasSession(session));
            LQState().RemoveTempTable(session, TableName(u"u"));
            EXPECT_FALSE(LQState().HasSession(session));
            // Neither call may fail for an unknown session, nor create an entry for it as a side
            // effect.
            LQState().RemoveSession(SessionOf(caseName, "none"));
            LQState().RemoveTempTable(SessionOf(caseName, "none"), TableName(u"t"));
            EXPECT_FALSE(LQState().HasSession(SessionOf(caseName, "none")));
        }},
    {"releasing a session forgets all its tables and only its own",
        [](const std::string &caseName) {
            const TString session = SessionOf(caseName, "s"), other = SessionOf(caseName, "o");
            LQState().AddTempTable(UnorderedOver(90), session, TableName(u"t"));
            LQState().AddTempTable(UnorderedOver(91), session, TableName(u"u"));
            // Equal to table "t" of the first session, so releasing that session must leave this
            // definition reachable. The 91 table has no counterpart here.
            const Definition kept = LQState().AddTempTable(UnorderedOver(90), other, TableName(u"t"));
            LQState().RemoveSession(session);
            EXPECT_FALSE(LQState().HasSession(session));
            EXPECT_EQ(LQState().GetTempTable(session, TableName(u"u")), nullptr);
            EXPECT_EQ(LQState().GetTempTable(other, TableName(u"t")), kept);
            // The other session's entry still has its table set: an equal definition finds it.
            EXPECT_EQ(LQState().AddTempTable(UnorderedOver(90), SessionOf(caseName, "p"), TableName(u"t")), kept);
        }},
};

// Runs the cases in table order. An exception is recorded as a failure of the current case, named
// by the trace, and the loop goes on with the next one.
TEST(LQTempTables, EdgeCases)
{
    for (const LQEdgeCase &edgeCase : kLQEdgeCases) {
        SCOPED_TRACE(edgeCase.name);
        try {
            edgeCase.check(edgeCase.name);
        } catch (const std::exception &failure) {
            ADD_FAILURE() << failure.what();
        }
    }
}

// Shows that the form of the top-0 operator is checked on expansion: adding each definition is
// expected to succeed, and only the later reference to it throws.
TEST(LQTempTables, ExpansionRefusesOrderedOrMissingTop0Operators)
{
    const TString session(u"lq-refusals/s");
    // Rows unlike any other case's: an equal definition stored earlier would be shared.
    struct Refused
    {
        const char16_t *table;
        int first;
        LogicalOpRef top0;
    };
    // Two forms are refused with the same message: a top 0 that carries an order-by, and an
    // operator that is not a top-N at all.
    const Refused kRefused[] = {
        {u"ordered", 5000,
            std::make_shared<TopNLogicalOp>(RelationRef(u"sqlproxy"), 0, QueryOrderBys{{FieldRef(u"id"), true}})},
        {u"projected", 5010, std::make_shared<ProjectLogicalOp>(RelationRef(u"sqlproxy"), QueryBindings{})},
    };
    for (const Refused &refused : kRefused) {
        SCOPED_TRACE(TString(refused.table).toUtf8());
        LQState().AddTempTable(TuplesOver(refused.first, refused.top0), session, TableName(refused.table));
        try {
            ExpandFor(session, RelationRef(refused.table));
            // Records the failure without leaving the function, so the remaining entry is still
            // tested.
            ADD_FAILURE() << "the table was expanded";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetMessage(),
                u"Temp table " + TString(refused.table) + u" must be defined with unordered top0 logical op");
            EXPECT_EQ(failure.GetType(), 4);
        }
    }

    // A null top0 takes a different path from the refused operators: the test expects an exception
    // whose text names ttTop0, not the message about unordered operators.
    LQState().AddTempTable(TuplesOver(5020, nullptr), session, TableName(u"bare"));
    try {
        ExpandFor(session, RelationRef(u"bare"));
        FAIL() << "a definition without a top-0 operator was expanded";
    } catch (const CorvaneException &failure) {
        EXPECT_NE(std::string(failure.what()).find("ttTop0"), std::string::npos) << failure.what();
    }
    LQState().RemoveSession(session);
}

} // namespace lq_temp_tables_test
