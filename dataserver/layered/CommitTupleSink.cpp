/*
 * Gathers tuples in memory and, on Finish, replaces the session's temporary table definition with
 * one that also holds them. A feature flag read at Finish, not at construction, decides which of
 * the two process-wide stores is read and written. Stored definitions are not edited in place: a
 * new one is built from the old columns, rows and top-0 query and stored under the same session
 * and name.
 */
#include "dataserver/layered/CommitTupleSink.h"

#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace {

[[noreturn]] void RefuseMissingTable(const QualifiedName &table)
{
    const TString text = u"Cannot commit data to table " + table.GetLeafValue() + u"; it does not exist!";
    LogMessage(TLog::Error, text);
    throw DataSourceException(text, DataSourceExceptionTypes::kGeneral);
}

QueryRows Appended(const QueryRows &rows, const std::vector<RefCntPtr<Tuple>> &added)
{
    // Works on a copy because the stored rows belong to a definition that other sessions may
    // share. With 3 stored rows and 2 added the result has 5, the stored ones first and the added
    // ones in order of arrival.
    QueryRows all = rows;
    all.insert(all.end(), added.begin(), added.end());
    return all;
}

} // namespace

CommitTupleSink::CommitTupleSink(const QualifiedName &table, const std::vector<MetadataRecord> &columns)
    : m_table(table), m_columns(columns)
{ }

void CommitTupleSink::AddTuple(RefCntPtr<Tuple> tuple)
{
    m_tuples.push_back(std::move(tuple));
}

void CommitTupleSink::Finish()
{
    // Taken when the commit runs, so the table is looked up in the session that is current then.
    const TString sessionId = SessionContext::Get().GetSessionId();
    if (!FeatureFlags::Get().IsOn(FeatureIds::kLogicalQueryTempTables)) {
        DataServerQFTempTableState &state = *DataServerQFTempTableState::GetInstance();
        const RefCntPtr<TuplesQueryFunction> table = state.GetTempTable(sessionId, m_table);
        if (!table)
            RefuseMissingTable(m_table);
        state.AddTempTable(
            new TuplesQueryFunction(table->GetColumns(), Appended(table->GetTuples(), m_tuples), table->GetTop0Query()),
            sessionId, m_table);
        return;
    }
    DataServerLQTempTableState &state = *DataServerLQTempTableState::GetInstance();
    const auto table = state.GetTempTable(sessionId, m_table);
    if (!table)
        RefuseMissingTable(m_table);
    state.AddTempTable(std::make_shared<const LogicalQuery::TuplesLogicalOp>(
                           std::make_shared<const QueryColumns>(*table->GetColumns()),
                           std::make_shared<const QueryRows>(Appended(*table->GetRows(), m_tuples)), table->GetTop0(),
                           table->GetText()),
        sessionId, m_table);
}
