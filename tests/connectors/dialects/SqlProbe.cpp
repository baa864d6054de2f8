/*
 * Opens an ODBC connection for one of three engines and runs SQL text on it, either for its rows
 * or only for its effect. Each factory pairs a new connection with the caller's dialect, which is
 * kept by address and so must outlive the probe. Select has the dialect write the statement and
 * takes its answer from Query, while the statement runners send their text as given.
 */
#include "tests/connectors/dialects/SqlProbe.h"

#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"

#include <gtest/gtest.h>

using namespace OdbcProtocolTesting;

SqlProbe SqlProbe::Postgres(const SQLDialect &dialect)
{
    return SqlProbe(TestOdbcProtocol::Create(PostgresAttributes()), dialect);
}

SqlProbe SqlProbe::MariaDb(const SQLDialect &dialect, bool ansi)
{
    SqlProbe probe(TestOdbcProtocol::Create(MariaDbAttributes()), dialect);
    // CONCAT adds the two modes to those the session already has. It runs before the probe is
    // handed out, so the caller's first statement is already read in ANSI mode.
    if (ansi)
        probe.RunStatement(TString(u"SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES,NO_BACKSLASH_ESCAPES')"));
    return probe;
}

SqlProbe SqlProbe::Sqlite(const SQLDialect &dialect, const std::filesystem::path &file)
{
    return SqlProbe(TestOdbcProtocol::Create(SqliteAttributes(file)), dialect);
}

SqlProbe::SqlProbe(RefCntPtr<IProtocol> protocol, const SQLDialect &dialect)
    : m_protocol(std::move(protocol)), m_dialect(&dialect)
{ }

SqlProbe::SqlProbe(SqlProbe &&other) noexcept = default;

SqlProbe::~SqlProbe() = default;

DataValue SqlProbe::Select(const TString &expression)
{
    const TString query = m_dialect->FormatSelect(
        expression.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, SQL::SelectTop::kNoLimit, ST_RECORDS);
    const std::vector<std::vector<DataValue>> rows = Query(query);
    if (rows.size() != 1 || rows.front().size() != 1) {
        // The failure is recorded without stopping the test, so the caller goes on with a default
        // value.
        ADD_FAILURE() << query.toUtf8() << " gave " << rows.size() << " rows";
        return DataValue();
    }
    return rows.front().front();
}

std::vector<std::vector<DataValue>> SqlProbe::Query(const TString &query)
{
    RefCntPtr<TupleSource> source = m_protocol->RunQuery(RawQuery(query, false, false, false, true), {});
    std::vector<std::vector<DataValue>> rows;
    // A null source counts as a result without rows.
    while (source && source->HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = source->NextTuple();
        const Tuple::Values values = tuple->GetValues();
        rows.emplace_back(values.begin(), values.end());
    }
    return rows;
}

void SqlProbe::RunStatements(const std::vector<TString> &statements)
{
    for (const TString &statement : statements)
        RunStatement(statement);
}

void SqlProbe::RunStatement(const TString &statement)
{
    m_protocol->RunQuery(RawQuery(statement, true, false, false, true), {});
}
