/*
 * Parses the input as XML and its root element as metadata records, then runs a write, read, write
 * cycle once per layout. WriteRecords makes both texts of a cycle with the same settings, so a
 * difference comes from the records. Input that is no XML or holds no readable records ends the
 * run quietly.
 */
#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "platform/corsys/CorvaneException.h"

namespace {

TString WriteRecords(const std::vector<MetadataRecord> &records, bool compact)
{
    XMLStringFormatter formatter{TString(), TString()};
    {
        // The inner block destroys the container before GetOutput takes the text, so whatever its
        // destructor writes is included. It stands outside FormatAll, so an empty list is wrapped
        // too.
        XMLFormatter::Indenter container(formatter, TString(MetadataRecordFormatter::tagMetadataRecords));
        MetadataRecordFormatter recordFormatter(formatter, XMLOutputContext(), compact);
        recordFormatter.FormatAll(records);
    }
    return formatter.GetOutput();
}

} // namespace

// Records read from the wire are written field for field, and what is written reads back to the
// same records (compared through their written form, in both layouts).
COR_FUZZ_TARGET(metadata_record)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    std::vector<MetadataRecord> records;
    try {
        records = MetadataRecordFormatter::ParseAll(*document.GetDocumentElement());
    } catch (const CorvaneException &) {
        return;
    }
    // Both layouts start from the records first read, not from each other's output.
    for (const bool compact : {false, true}) {
        TString written;
        try {
            written = WriteRecords(records, compact);
        } catch (const CorvaneException &error) {
            CorFuzz::Fail("records that were read cannot be written: " + error.GetConcatenatedMessages().toUtf8());
        }
        DOM reread;
        CorFuzz::Check(reread.SetFromXMLString(written), "the written records do not parse");
        std::vector<MetadataRecord> rereadRecords;
        try {
            rereadRecords = MetadataRecordFormatter::ParseAll(*reread.GetDocumentElement());
        } catch (const CorvaneException &error) {
            CorFuzz::Fail("the written records do not read back: " + error.GetConcatenatedMessages().toUtf8());
        }
        CorFuzz::Check(WriteRecords(rereadRecords, compact) == written, "the records read back write another text");
    }
}
