/*
 * Keeps a session's temporary tables as definitions: creating a table parses its defining query
 * and stores a tuples node, with no rows, under the session id and table name. A feature flag,
 * read on every call, picks the singleton state that is consulted, one for query functions and one
 * for logical queries. Lookup through FindTempTableColumns decides the rest: a table that is found
 * cannot be created again until it is dropped, and one that is not found gets no data inserter.
 */
#include "dataserver/layered/FileChannel.h"

#include "dataserver/layered/CommitTupleSink.h"
#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/TFormatString.h"

namespace LayeredProtocolNs {

namespace {

bool LogicalQueryMode()
{
    return FeatureFlags::Get().IsOn(FeatureIds::kLogicalQueryTempTables);
}

TString SessionId()
{
    return SessionContext::Get().GetSessionId();
}

void LogTempTable(const char16_t *format, const QualifiedName &table)
{
    LogMessage(TLog::Information, TFormatString(TString(format)).arg(table.GetLeafValue()).str());
}

// A query of another kind makes the cast yield null, so the answer is false, not an error. A top 0
// with even one order-by is false too.
bool IsUnorderedTop0(const QueryFunction &function)
{
    const auto *top = dynamic_cast<const TopNQueryFunction *>(&function);
    return top && top->GetCount() == 0 && top->GetOrderBys().empty();
}

bool IsUnorderedTop0(const LogicalQuery::LogicalOpRef &op)
{
    const auto *top = dynamic_cast<const LogicalQuery::TopNLogicalOp *>(op.get());
    return top && top->GetCount() == 0 && top->GetSorts().empty();
}

} // namespace

// The session's own definition, in the state of the active mode: a pooled channel is shared by
// sessions with equal attributes, so the columns of a table are never the channel's to keep.
std::optional<std::vector<MetadataRecord>> FileChannel::FindTempTableColumns(const QualifiedName &table) const
{
    if (LogicalQueryMode()) {
        const auto definition = DataServerLQTempTableState::GetInstance()->GetTempTable(SessionId(), table);
        if (!definition)
            return std::nullopt;
        return *definition->GetColumns();
    }
    const RefCntPtr<TuplesQueryFunction> definition =
        DataServerQFTempTableState::GetInstance()->GetTempTable(SessionId(), table);
    if (!definition)
        return std::nullopt;
    return definition->GetColumns();
}

bool FileChannel::CreateTable(
    const QualifiedName &table, const std::vector<MetadataRecord> &columns, const RawQuery *query)
{
    if (FindTempTableColumns(table)) {
        LogTempTable(u"Temptable %1 already exists", table);
        return false;
    }
    // The channel needs the defining query. LayeredProtocol::CreateTable passes null for an empty
    // definition, and that ends here with false and nothing stored.
    if (!query)
        return false;
    DOM document;
    const TString &text = query->GetQueryString();
    ParseQueryDocument(document, text);
    if (!LogicalQueryMode()) {
        // The two kinds of refusal differ: a document without this element throws a compile error
        // carrying the query text, while a query of the wrong shape is only logged and answered
        // with false.
        if (!document.GetElement(TString(SQLLayeredConstants::valueClassAttr))) {
            DataSourceException failure(TString(u"Invalid Query"), DataSourceExceptionTypes::kGeneral);
            failure.SetType(DataSourceExceptionTypes::kQueryCompile);
            failure.SetQueryString(text);
            failure.StackMessage(TString(SQLLayeredConstants::valueClassAttr));
            throw failure;
        }
        const QueryFunctionRef function = ParseQueryFunction(document, text);
        if (!IsUnorderedTop0(*function)) {
            LogTempTable(u"Temptable %1 must be created with unordered top0 query", table);
            return false;
        }
        // The parsed function stays with the definition, because the table starts without rows and
        // its columns can only be computed from that query. Parsing and the shape check come
        // first, so a refused query leaves no entry behind.
        DataServerQFTempTableState::GetInstance()->AddTempTable(
            new TuplesQueryFunction(columns, QueryRows(), function), SessionId(), table);
    } else {
        const LogicalQuery::LogicalQuery logical = ParseLogicalQuery(document, text);
        if (!IsUnorderedTop0(logical.GetQuery())) {
            LogTempTable(u"Temptable %1 must be created with unordered top0 query", table);
            return false;
        }
        DataServerLQTempTableState::GetInstance()->AddTempTable(
            std::make_shared<const LogicalQuery::TuplesLogicalOp>(std::make_shared<const QueryColumns>(columns),
                std::make_shared<const QueryRows>(), logical.GetQuery(), table.GetLeafValue()),
            SessionId(), table);
    }
    // Replaced on re-creation: the list is the latest definition's, whoever made it.
    m_metadata[table.GetLeafValue()] = columns;
    return true;
}

// True is the only value returned, so a caller learns of a failed drop only through an exception.
// The query-function state is cleared in both modes.
bool FileChannel::DropTable(const QualifiedName &table)
{
    m_metadata.erase(table.GetLeafValue());
    DataServerQFTempTableState::GetInstance()->RemoveTempTable(SessionId(), table);
    // A dropped table must not linger in the logical-query state either, or re-creating it in the
    // same session would be refused as existing.
    if (LogicalQueryMode())
        DataServerLQTempTableState::GetInstance()->RemoveTempTable(SessionId(), table);
    return true;
}

RefCntPtr<TupleSink> FileChannel::MakeDataInserter(
    const QualifiedName &table, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows)
{
    // The source is released unread, before the lookup. The sink is given just the table and its
    // columns.
    rows.reset();
    if (!FindTempTableColumns(table)) {
        LogTempTable(u"Temptable %1 does not already exist!", table);
        // An unknown table is reported by a null sink, not by an exception, so the caller has to
        // test the result.
        return RefCntPtr<TupleSink>();
    }
    return new CommitTupleSink(table, columns);
}

} // namespace LayeredProtocolNs
