#pragma once

// The data server's answers as tests read them: an operation sent through DataServer::Dispatch
// and its answer document taken apart.
#include "dataserver/server/DataServer.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordata/Message.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordFormatter.h"

#include <gtest/gtest.h>

#include <vector>

namespace CorTest {

struct DataServerReply
{
    TString document;
    // "result" or "exception".
    TString root;
    AttributeMap attributes;
    // An exception's detail text.
    TString detail;
    // The records of a "result".
    std::vector<MetadataRecord> records;
};

inline DataServerReply SendToDataServer(const char16_t *operation, const AttributeMap &request)
{
    DataServerReply reply;
    reply.document = DataServer::Dispatch(TString(operation), request);
    DOM document;
    EXPECT_TRUE(document.SetFromXMLString(reply.document)) << reply.document.toUtf8();
    const DOMElement *root = document.GetDocumentElement();
    if (!root)
        return reply;
    reply.root = root->GetName();
    reply.attributes = root->GetAttributes();
    if (const DOMElement *detail = root->GetElement(TString(XMLTokens::tagDetail)))
        reply.detail = detail->GetText();
    if (reply.root == u"result") {
        for (const DOMElement *element : root->GetChildren())
            reply.records.push_back(MetadataRecordFormatter::Parse(*element));
    }
    return reply;
}

// The records as a client sends them ("prepare.xml", "createTable.xml").
inline TString MetadataRecordsDocument(const std::vector<MetadataRecord> &records)
{
    XMLStringFormatter formatter;
    formatter.OutputHeader();
    {
        XMLFormatter::Indenter list(formatter, TString(MetadataRecordFormatter::tagMetadataRecords));
        MetadataRecordFormatter(formatter, XMLOutputContext(), false).FormatAll(records);
    }
    return formatter.GetOutput();
}

// One block as a client writes it for "insertData.xml" (wire format 3).
inline std::vector<unsigned char> InsertDataBlock(
    const std::vector<MetadataRecord> &columns, const std::vector<RefCntPtr<Tuple>> &rows)
{
    BinaryTupleWriter writer(VersionNumber(3, 0, 0), columns);
    writer.SetFlags(BinaryTupleWriter::FLAG_REAL_PRECISION);
    Message message;
    writer.WriteHeader(message);
    for (const RefCntPtr<Tuple> &row : rows)
        writer.WriteTuple(message, row);
    return message.bytes();
}

} // namespace CorTest
