#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/SerializedPathConversions.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <set>
#include <string>
#include <vector>

namespace {

RefCntPtr<DataConnection> MakeConnection(const AttributeMap &attributes)
{
    return new SQLConnection(attributes, nullptr, false);
}

// A class resolver as the file classes have: a relative folder becomes one below the current one.
void ResolveFuzzedDirectory(DOMElement &connectionElement)
{
    SerializedPathConversions::ResolveFile(connectionElement, TString(DataConnectionAttrs::attrDirectory));
}

// The classes the seeds name, so that inputs get past the connection factory; one of them resolves
// its elements before they are read. Made on the first input: the registries are other files'
// statics, not yet built while this file's are.
void RegisterFuzzedClasses()
{
    static const bool registered = [] {
        for (const char16_t *name : {u"postgres", u"cortest-server", u"genericodbc", u"textscan"})
            DataConnectionImpls::Register(TString(name), &MakeConnection, nullptr, nullptr);
        DataSourceParserUtils::sResolveConnectionRegistry.Register(TString(u"textscan"), &ResolveFuzzedDirectory);
        return true;
    }();
    (void)registered;
}

// Each table and query of the data source's relation, in order, with the connection it names.
std::vector<std::string> Tables(const DataSource &dataSource)
{
    std::vector<std::string> entries;
    if (const RefCntPtr<SQLRelation> relation = dataSource.GetEffectiveRelation()) {
        ForEachReadRelation(*relation, [&entries](const SQLRelation &read) {
            const auto *table = dynamic_cast<const SQLTableRelation *>(&read);
            const auto *query = dynamic_cast<const SQLSubqueryRelation *>(&read);
            entries.push_back(std::string(table ? "t:" : "q:") + read.GetConnectionName().toUtf8() + ":" +
                (table ? table->GetTableName().GetFullValue() : query->GetSQL()).toUtf8());
        });
    }
    return entries;
}

} // namespace

// A definition document is read into a data source or refused with a DataSourceException; what is
// read has named, distinct leaves whose relations name only those leaves, a re-parse gives the
// same connections and relations, and what DataSourceFormatter writes of it reads back as the same
// definition (parse, format, parse gives an equal model) and is written again the same.
COR_FUZZ_TARGET(data_source_parser)
{
    RegisterFuzzedClasses();
    RefCntPtr<DataSource> dataSource;
    try {
        dataSource = DataSourceParser::ParseText(CorFuzz::Bytes(data, size));
    } catch (const DataSourceException &) {
        return;
    }
    CorFuzz::Check(dataSource && dataSource->GetLeafConnectionCount() >= 1, "a data source was read without a leaf");
    std::set<TString> leafNames;
    static_cast<const DataSource &>(*dataSource).ForEachLeafConnection([&](const DataConnection &leaf) {
        if (dataSource->IsFederated()) {
            CorFuzz::Check(!leaf.GetName().isEmpty(), "a federated leaf has no name");
            CorFuzz::Check(leafNames.insert(leaf.GetName()).second, "two federated leaves share a name");
        }
    });
    const std::vector<std::string> tables = Tables(*dataSource);
    if (dataSource->IsFederated()) {
        for (const std::string &entry : tables) {
            const std::string connection = entry.substr(2, entry.find(':', 2) - 2);
            CorFuzz::Check(leafNames.count(TString::fromUtf8(connection)) == 1, "a relation names a missing leaf");
        }
    }

    MinTempNamespaceEditor names;
    SimpleNamespaceEditor editor(names);
    RefCntPtr<DataSource> refreshed;
    try {
        refreshed = DataSourceParser::Refresh(editor, dataSource, nullptr, false, TString(), 0, nullptr);
    } catch (const DataSourceException &error) {
        CorFuzz::Fail("a data source that was read cannot be re-parsed: " + error.GetConcatenatedMessages().toUtf8());
    }
    CorFuzz::Check(refreshed->GetLeafConnectionCount() == dataSource->GetLeafConnectionCount(),
        "the re-parse has another number of leaves");
    CorFuzz::Check(Tables(*refreshed) == tables, "the re-parse reads other relations");
    CorFuzz::Check(names.FindDataSource(refreshed->GetName()) == refreshed, "the re-parse is not in the namespace");
    CorFuzz::Check(refreshed->HasSameDefinition(*dataSource), "the re-parse is another definition");

    const auto format = [&names](const DataSource &source) {
        XMLDomFormatter output;
        const XMLOutputContext context;
        DataSourceFormatter(names, output, context).OutputDataSourceFile(source);
        return output.GetOutput().toUtf8();
    };
    const std::string written = format(*dataSource);
    RefCntPtr<DataSource> reread;
    try {
        reread = DataSourceParser::ParseText(written);
    } catch (const DataSourceException &error) {
        CorFuzz::Fail("what the formatter wrote does not read: " + error.GetConcatenatedMessages().toUtf8());
    }
    CorFuzz::Check(reread->HasSameDefinition(*dataSource), "what the formatter wrote reads as another definition");
    CorFuzz::Check(format(*reread) == written, "the written definition is written otherwise the second time");
}
