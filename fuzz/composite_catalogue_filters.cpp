#include "fuzz/FuzzTarget.h"

#include "connectors/composite/CompositeConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <optional>

namespace {

// The value of "<column> LIKE '<literal>'" with the doubled quotes read back; none when the
// condition is not one such literal.
std::optional<TString> LikeValue(const TString &condition, const TString &column)
{
    const TString head = column + u" LIKE '";
    if (!condition.startsWith(head) || !condition.endsWith(u"'") || condition.size() < head.size() + 1)
        return std::nullopt;
    const TString inside = condition.mid(head.size(), condition.size() - head.size() - 1);
    TString value;
    for (std::size_t index = 0; index < inside.size(); ++index) {
        if (inside[index] == u'\'') {
            if (index + 1 >= inside.size() || inside[index + 1] != u'\'')
                return std::nullopt;
            ++index;
        }
        value.push_back(inside[index]);
    }
    return value;
}

} // namespace

// A text from outside as the data source, catalog and schema of Composite's catalogue queries:
// a NUL is refused (type 14); any other text is one LIKE literal per filter that reads back as the
// text, in the order data source, catalog, schema, and the no-catalog entry is the NULL test.
COR_FUZZ_TARGET(composite_catalogue_filters)
{
    const TString text = CorFuzz::Utf16Text(data, size);
    const AttributeMap attributes{{DataConnectionAttrs::attrDatabase, text}, {CompositeConstants::attrCatalog, text},
        {DataConnectionAttrs::attrSchema, text}};
    const bool nul = text.contains(u'\0');
    try {
        const std::vector<TString> conditions = CompositeProtocol::CatalogueConditions(attributes, true, true);
        CorFuzz::Check(!nul, "a filter with a NUL is written");
        if (text.empty()) {
            CorFuzz::Check(conditions.empty(), "an empty value filters");
            return;
        }
        CorFuzz::Check(conditions.size() == 3, "a filter is missing");
        const bool noCatalog = text == CompositeConstants::valueNoCatalog;
        CorFuzz::Check(LikeValue(conditions[0], TString(u"DATASOURCE_NAME")) == text,
            "the data source is not one literal of its text");
        CorFuzz::Check(noCatalog ? conditions[1] == u"CATALOG_NAME IS NULL"
                                 : LikeValue(conditions[1], TString(u"CATALOG_NAME")) == text,
            "the catalog is not one literal of its text");
        CorFuzz::Check(
            LikeValue(conditions[2], TString(u"SCHEMA_NAME")) == text, "the schema is not one literal of its text");
        const TString statement =
            CompositeProtocol::SystemTableStatement(TString(u"TABLE_NAME"), TString(u"ALL_TABLES"), conditions);
        CorFuzz::Check(statement.endsWith(u"\nORDER BY 1;"), "the statement does not end with its order");
    } catch (const DataSourceException &error) {
        CorFuzz::Check(nul && error.GetType() == 14, "a filter without a NUL is refused");
    }
}
