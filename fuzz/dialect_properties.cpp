/*
 * Sends the input through a DOM and the properties parser, writes the result as XML, and parses
 * that text again with a second DOM and parser. Input that is not XML or has no root element ends
 * the run quietly. Once a first read succeeds, a later write error or refusal is a failure.
 */
#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

TString Write(const GenericODBC::DialectProperties &properties)
{
    XMLStringFormatter formatter{TString(), TString()};
    DialectPropertiesFormatter::OutputProperties(formatter, properties);
    return formatter.GetOutput();
}

} // namespace

// The ODBC dialect properties of a data source description are read or refused with the parser's
// own error (type 4), and what is read writes and reads back to the same properties.
COR_FUZZ_TARGET(dialect_properties)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    GenericODBC::DialectProperties properties;
    // Only the parser's refusal is caught; an exception of another kind leaves the target.
    try {
        properties = DialectPropertiesParser(*document.GetDocumentElement()).GetProperties();
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 4, "refused properties are of another type");
        return;
    }
    TString written;
    try {
        written = Write(properties);
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("properties that were read cannot be written: " + error.GetConcatenatedMessages().toUtf8());
    }
    DOM reread;
    CorFuzz::Check(
        reread.SetFromXMLString(written) && reread.GetDocumentElement(), "the written properties do not parse");
    try {
        // Compares the properties themselves, not a second written text, so a value the writer
        // drops shows up even if both texts would match.
        CorFuzz::Check(DialectPropertiesParser(*reread.GetDocumentElement()).GetProperties() == properties,
            "the properties read back differ");
    } catch (const DataSourceException &error) {
        CorFuzz::Fail("the written properties do not read back: " + error.GetConcatenatedMessages().toUtf8());
    }
}
