#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/DialectFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <optional>

namespace {

TString Write(const DialectParser &parser)
{
    XMLStringFormatter formatter{TString(), TString()};
    DialectFormatter(formatter).Format(*parser.GetPrimaryDialect(), &parser.GetSecondaryDialects());
    return formatter.GetOutput();
}

} // namespace

// A dialect definition from a data server is read or refused with the parser's own error, and
// the dialects read write a definition that reads back to the same text. No connection class is
// registered here, so only generic ODBC dialects (which carry their properties) are read.
COR_FUZZ_TARGET(dialect_definition)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    std::optional<DialectParser> parser;
    try {
        parser.emplace(*document.GetDocumentElement());
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 3 || error.GetType() == 4, "a refused definition is of another type");
        return;
    }
    TString written;
    try {
        written = Write(*parser);
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("a definition that was read cannot be written: " + error.GetConcatenatedMessages().toUtf8());
    }
    DOM reread;
    CorFuzz::Check(
        reread.SetFromXMLString(written) && reread.GetDocumentElement(), "the written definition does not parse");
    try {
        const DialectParser rereadParser(*reread.GetDocumentElement());
        CorFuzz::Check(Write(rereadParser) == written, "the definition read back writes another text");
    } catch (const DataSourceException &error) {
        CorFuzz::Fail("the written definition does not read back: " + error.GetConcatenatedMessages().toUtf8());
    }
}
