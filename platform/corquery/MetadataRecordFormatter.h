#pragma once

#include "platform/corcore/XMLOutputContext.h"
#include "platform/corquery/MetadataRecord.h"

#include <functional>
#include <vector>

class DOMElement;
class XMLFormatter;

// Writes metadata records as XML elements and reads them back. This is the wire form of column
// metadata between the data server, the web channel and the hosted service, so a record reads back
// field for field: every optional fact keeps whether it was stated, names keep every component,
// and attribute values keep their type, collation, precision and scale.
//
//   <metadata-record class="0" remote-name="NAME" remote-alias="NAME" local-name="[NAME]"
//       parent-name="[dbo].[T]" remote-type="130" local-type="2" ordinal="1" width="50"
//       contains-null="true" ...>
//     <collation name="LEN_RUS" case="1" accent="0" sort="0" punct="0" charset="0"/>
//     <attribute name="debug-remote-type" type="2" value="WSTR"/>
//   </metadata-record>
//
// Numbers are decimal; class, remote type and local type are their numbers; booleans are "true"
// and "false"; names are in QualifiedName's full form; values are in DataValueFormatter's text form.
class MetadataRecordFormatter
{
public:
    static constexpr const char16_t *tagMetadataRecords = u"metadata-records";
    static constexpr const char16_t *tagMetadataRecord = u"metadata-record";

    // Changes the copy of each record that is written.
    using RecordModifier = std::function<void(MetadataRecord &)>;

    // compact: leave out the fields that are at their defaults (the reader fills them in again);
    // otherwise every field of the record is written.
    MetadataRecordFormatter(XMLFormatter &formatter, const XMLOutputContext &context, bool compact,
        RecordModifier modifier = RecordModifier());

    const XMLOutputContext &GetContext() const { return m_context; }

    // One metadata-record element.
    void Format(const MetadataRecord &record);
    template<typename Records>
    void FormatAll(const Records &records)
    {
        for (const MetadataRecord &record : records)
            Format(record);
    }

    // Reads one metadata-record element; a malformed one raises CorvaneException naming the field.
    static MetadataRecord Parse(const DOMElement &element);
    // Reads every child of a container element (such as metadata-records), in order.
    static std::vector<MetadataRecord> ParseAll(const DOMElement &container);

private:
    XMLFormatter &m_formatter;
    XMLOutputContext m_context;
    bool m_compact;
    RecordModifier m_modifier;
};
