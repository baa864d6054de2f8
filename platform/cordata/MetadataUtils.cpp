/*
 * Overlays captions and hidden flags from a data source's XML onto field records, with two small
 * helpers for parsing update times and copying a record list into a shared vector. The overlay
 * first indexes the column elements by parsed name, then walks the records once and looks each up
 * by its local name.
 */
#include "platform/cordata/MetadataUtils.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"

#include <map>

namespace MetadataUtils {

namespace {

constexpr const char16_t *kEnhancedHiddenAttr = u"hidden";

bool IsFieldRecord(const MetadataRecord &record)
{
    // Relies on the numeric order of the enum: a class below Dimension counts as a field.
    return static_cast<int32_t>(record.GetClass()) < static_cast<int32_t>(MetadataRecordClass::Dimension);
}

} // namespace

void GenerateEnhancedMetadata(std::list<MetadataRecord> &records, const DOMElement &dataSource)
{
    std::map<QualifiedName, const DOMElement *> columns;
    for (const DOMElement *column : dataSource.GetChildren(TString(XMLTokens::tagColumn))) {
        const TString name = column->GetAttribute(TString(XMLTokens::attrName));
        // emplace leaves an existing entry alone, so the first of two columns with the same name
        // wins.
        if (!name.isEmpty())
            columns.emplace(QualifiedName::ParseLocal(name), column);
    }
    for (MetadataRecord &record : records) {
        if (!IsFieldRecord(record))
            continue;
        const auto column = columns.find(record.GetLocalName());
        if (column == columns.end())
            continue;
        TString caption;
        if (column->second->TryGetAttribute(TString(XMLTokens::attrCaption), caption))
            record.SetServerCaption(caption);
        bool hidden = false;
        // Without a value that parses as a boolean, the record keeps the flag it had.
        if (XMLFormatter::ParseBooleanAttribute(column->second->GetAttribute(TString(kEnhancedHiddenAttr)), hidden))
            record.SetHidden(hidden);
    }
}

} // namespace MetadataUtils

bool ParseDUT(const TString &text, DateTime &time)
{
    return DateTime::ParseDateTimeTryAllFormats(text, time);
}

std::shared_ptr<const std::vector<MetadataRecord>> MakeMetadataConst(const std::list<MetadataRecord> &records)
{
    return std::make_shared<const std::vector<MetadataRecord>>(records.begin(), records.end());
}
