/*
 * Loads tuples into one Oracle table, from describing the table to sending the last batch.
 * MakeDataInserter passes the protocol's session and dialect to Make, which builds the statement
 * and a map from table column to tuple value. AddTuple then counts the tuple, has BindRow fill the
 * current row through that map and closes the row. Finish has to follow the last tuple, because it
 * is the step that flushes the rows still buffered.
 */
#include "connectors/oracle/OCIDataInserter.h"

#include "connectors/oracle/OCIProtocol.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLInsertBindings.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/TFormatString.h"

using OCIWrapper::ORAColumnInfo;

OCIDataInserter::OCIDataInserter(RefCntPtr<OCIWrapper::ORAInsert> insert, QualifiedName table,
    std::vector<std::uint32_t> tupleIndices, std::uint32_t noValueIndex)
    : m_insert(std::move(insert))
    , m_table(std::move(table))
    , m_tupleIndices(std::move(tupleIndices))
    , m_noValueIndex(noValueIndex)
{ }

RefCntPtr<TupleSink> OCIDataInserter::Make(ProtocolBase &protocol, RefCntPtr<OCIWrapper::ORASession> session,
    const SQLDialect &dialect, const QualifiedName &table, const std::vector<MetadataRecord> &columns,
    const TupleSource &rows)
{
    std::vector<ORAColumnInfo> described;
    session->MakeSchemaInfo()->Describe(described, dialect.QuoteQualifiedName(table).c_str(), false);
    // Names and markers are filled in the order of the described columns, and the same order goes
    // to the insert and to ComputeTupleIndices. BindRow's column number relies on it: position 0
    // must mean the same column in all of them. A column whose Index is 3 gets the marker
    // ":param3".
    std::vector<TString> names;
    std::vector<TString> markers;
    for (const ORAColumnInfo &column : described) {
        names.push_back(column.Name);
        markers.push_back(u":param" + TString::number(static_cast<unsigned long long>(column.Index)));
    }
    const TString statement = dialect.FormatParameterInsert(table, names, markers);
    Protocol::LogCommand(statement, AttributeMap());
    // A named local lives until Make returns or throws, so preparing the insert falls inside its
    // span.
    const ProtocolBase::QueryReporter reporter(protocol, RawQuery(statement, true, false, false, true));
    RefCntPtr<OCIWrapper::ORAInsert> insert(new OCIWrapper::ORAInsert(described, statement, std::move(session)));
    const SQLInsertBindings bindings(columns, rows);
    return new OCIDataInserter(
        std::move(insert), table, bindings.ComputeTupleIndices(names), SQLInsertBindings::GetNoValueIndex());
}

void OCIDataInserter::BindRow(const Tuple &tuple)
{
    for (std::size_t column = 0; column < m_tupleIndices.size(); ++column) {
        const std::uint32_t index = m_tupleIndices[column];
        // The order of the tests matters: GetDataValue is asked for an index once it is known to
        // lie inside the tuple. A tuple with 3 values and a mapped index of 3 therefore gives
        // NULL.
        if (index == m_noValueIndex || index >= tuple.GetValueCount() || tuple.GetDataValue(index).IsSpecial()) {
            m_insert->SetNull(column, true);
            continue;
        }
        const DataValue &value = tuple.GetDataValue(index);
        switch (value.GetDataType()) {
        case DT_INTEGER:
            m_insert->SetInt(column, value.GetInt());
            break;
        case DT_REAL:
            m_insert->SetDouble(column, value.GetReal());
            break;
        case DT_STRING:
            m_insert->SetString(column, std::u16string_view(value.GetString()));
            break;
        case DT_BOOLEAN:
            m_insert->SetInt(column, value.GetBool() ? 1 : 0);
            break;
        case DT_DATETIME: {
            const DateTime::Fields fields = value.GetDatetime().GetFields();
            // The fraction in whole nanoseconds, from the microseconds the value holds: no
            // floating-point step can carry it up to the next second.
            m_insert->SetDateTime(column, static_cast<sb2>(fields.year), static_cast<ub1>(fields.month),
                static_cast<ub1>(fields.day), static_cast<ub1>(fields.hour), static_cast<ub1>(fields.minute),
                static_cast<ub1>(fields.second), static_cast<ub4>(fields.microsecond) * 1000u);
            break;
        }
        case DT_DATE: {
            const DateTime::Fields fields = value.GetDate().GetFields();
            m_insert->SetDate(
                column, static_cast<sb2>(fields.year), static_cast<ub1>(fields.month), static_cast<ub1>(fields.day));
            break;
        }
        default:
            // The arrays keep an earlier row's value until it is overwritten: a value without a
            // binding of its own goes in as NULL, never as that value.
            m_insert->SetNull(column, true);
            break;
        }
    }
}

void OCIDataInserter::AddTuple(RefCntPtr<Tuple> tuple)
{
    COR_CHECK(tuple);
    // Counted before binding, so a failure gives the tuple's position from 1: if the third one
    // cannot be bound, the details say 3.
    ++m_tuplesPut;
    try {
        BindRow(*tuple);
        m_insert->NextRow();
    } catch (DataSourceException &failure) {
        SQLConnection::AddInsertDataErrorDetails(failure, m_table, m_tuplesPut, tuple.get());
        throw;
    }
    // Kept for Finish, which has no tuple of its own to name when its flush fails. The move comes
    // last because the handler above still reads the pointer.
    m_lastTuple = std::move(tuple);
}

void OCIDataInserter::Finish()
{
    try {
        // The buffer may hold several rows, so the tuple added to the details is the last one
        // bound and not necessarily the row that was refused.
        m_insert->Flush();
    } catch (DataSourceException &failure) {
        SQLConnection::AddInsertDataErrorDetails(failure, m_table, m_tuplesPut, m_lastTuple.get());
        throw;
    }
    LogMessage(TFormatString(u"Inserted %1 tuples into %2")
                   .arg(TString::number(static_cast<unsigned long long>(m_tuplesPut)))
                   .arg(m_table.GetFullValue()));
}

RefCntPtr<TupleSink> OCIProtocol::MakeDataInserter(
    const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows)
{
    COR_CHECK(rows);
    return OCIDataInserter::Make(*this, GetSession(), *GetDialect(), name, columns, *rows);
}
