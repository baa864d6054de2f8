/*
 * Reads the delimited text files of one folder as tables whose columns are all text.
 * ConstructProtocol checks that the folder exists; ReadTable, which needs an open connection,
 * turns a table name into a file of that folder, takes the first record as the column names and
 * hands the stream and its reader to a tuple source. That source stays one record ahead of its
 * consumer, so it knows whether more follows before it is asked.
 */
#include "platform/cordata/TextConnection.h"

#include "platform/corcore/Collation.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DelimitedTextReader.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolTupleSource.h"
#include "platform/cordata/TextConnectionHelpers.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The folder of a text connection: the directory attribute, else the folder of the file name.
TPath FolderOf(const AttributeMap &attributes)
{
    const TString directory = LookupString(attributes, DataConnectionAttrs::attrDirectory);
    if (!directory.isEmpty())
        return TPath(directory);
    return TPath(LookupString(attributes, DataConnectionAttrs::attrFilename)).Parent();
}

class TextProtocol : public Protocol
{
public:
    explicit TextProtocol(const AttributeMap &attributes) : Protocol(attributes)
    {
        // With an error code the test returns false instead of throwing a filesystem_error, so a
        // missing folder, a plain file and an unreadable path all end in the one
        // DataSourceException below.
        std::error_code error;
        const TPath folder = FolderOf(attributes);
        if (folder.IsEmpty() || !std::filesystem::is_directory(folder.StdPath(), error)) {
            throw DataSourceException(TFormatString(u"Path does not exist: %1").arg(folder.String()),
                DataSourceExceptionTypes::kConnectFailure);
        }
    }
};

// The records of one file after its header, one tuple each, read as they are asked for.
class TextTupleSource : public ProtocolTupleSource
{
public:
    TextTupleSource(std::unique_ptr<std::ifstream> file, std::vector<MetadataRecord> columns,
        std::unique_ptr<DelimitedTextReader> reader)
        : ProtocolTupleSource(std::move(columns)), m_file(std::move(file)), m_reader(std::move(reader))
    {
        // Read one record now, so that HasMoreTuples is right before the first NextTuple. A first
        // record that is too wide therefore throws out of ReadTable.
        ReadAhead();
    }

    bool HasMoreTuples() const override { return m_hasNext; }
    RefCntPtr<Tuple> NextTuple() override
    {
        if (!m_hasNext)
            return nullptr;
        std::vector<DataValue> values;
        values.reserve(m_columns.size());
        // A short record is filled up with nulls: under a header of three columns, a record of two
        // fields gives two strings and a null.
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            if (column < m_fields.size())
                values.emplace_back(GetBinaryCollation(), std::move(m_fields[column]));
            else
                values.push_back(DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, DT_STRING));
        }
        RefCntPtr<Tuple> tuple(new Tuple(std::move(values)));
        // Only after the tuple is built, since this overwrites the fields it was made from.
        ReadAhead();
        return tuple;
    }

private:
    void ReadAhead()
    {
        m_hasNext = m_reader->Next(m_fields);
        if (m_hasNext && m_fields.size() > m_columns.size()) {
            throw DataSourceException(
                TFormatString(u"Record %1 of the text file has more fields than its header.")
                    .arg(TString::number(static_cast<unsigned long long>(m_reader->GetRecordNumber()))));
        }
    }

    // The reader works on this stream, so the source owns both. Members are destroyed in reverse
    // order, so the reader goes before the stream.
    std::unique_ptr<std::ifstream> m_file;
    std::unique_ptr<DelimitedTextReader> m_reader;
    std::vector<TString> m_fields;
    bool m_hasNext = false;
};

} // namespace

TextConnection::TextConnection(const AttributeMap &attributes) : SQLConnection(attributes, nullptr, false)
{ }

TPath TextConnection::FileOfTable(const QualifiedName &table) const
{
    // The checks look at the name after conversion, because conversion can itself make a forbidden
    // one: the table ".#" becomes "..".
    const TString fileName = TextConnectionHelpers::FileFromTable(table.GetLeafValue());
    // Both separators are refused on every platform. Dots are refused only as the whole name, so
    // "a..b#csv" still names the file "a..b.csv".
    if (fileName.isEmpty() || fileName == u"." || fileName == u".." || fileName.contains(u"/") ||
        fileName.contains(u"\\") || fileName.contains(u'\0')) {
        throw DataSourceException(
            TFormatString(u"The table %1 names no file of the folder.").arg(table.GetLeafValue()));
    }
    return FolderOf(GetConnectionAttributes()) / fileName;
}

RefCntPtr<TupleSource> TextConnection::ReadTable(const QualifiedName &table)
{
    if (!IsConnected())
        throw DataSourceException(TString(u"The connection is not open."));
    const TPath path = FileOfTable(table);
    // Binary mode leaves line ends to the reader. The stream lives on the heap so that the
    // reference the reader takes stays good when ownership moves to the tuple source.
    auto file = std::make_unique<std::ifstream>(path.StdPath(), std::ios::binary);
    if (!*file) {
        throw DataSourceException(
            TFormatString(u"Path does not exist: %1").arg(path.String()), DataSourceExceptionTypes::kConnectFailure);
    }
    auto reader = std::make_unique<DelimitedTextReader>(*file);
    std::vector<TString> header;
    // An empty file is no error: it becomes a table without columns.
    if (!reader->Next(header))
        header.clear();
    std::vector<MetadataRecord> columns;
    for (const TString &name : header)
        columns.emplace_back(MetadataRecordClass::Column, name, OLEDBType::DBTYPE_WSTR, DT_STRING);
    return new TextTupleSource(std::move(file), std::move(columns), std::move(reader));
}

RefCntPtr<TupleSource> TextConnection::ReadQuery(const TString &)
{
    throw DataSourceException(TString(u"A text file is read as a table, not through a query."),
        DataSourceExceptionTypes::kUnsupportedOperation);
}

RefCntPtr<DataConnection> TextConnection::Create(const AttributeMap &attributes)
{
    return new TextConnection(attributes);
}

RefCntPtr<IProtocol> TextConnection::ConstructProtocol(const AttributeMap &attributes)
{
    return new TextProtocol(attributes);
}

RefCntPtr<DataConnection> TextConnection::CloneImpl() const
{
    return new TextConnection(*this);
}
