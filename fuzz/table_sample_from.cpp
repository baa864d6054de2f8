#include "fuzz/FuzzTarget.h"

#include "connectors/hive/HiveDialect.h"
#include "connectors/presto/PrestoDialect.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

constexpr const char16_t *kHiveSample = u" TABLESAMPLE (BUCKET 1 OUT OF 10 on rand())";
constexpr const char16_t *kPrestoSample = u" TABLESAMPLE BERNOULLI(10)";

TString Sampled(const SQLDialect &dialect, const TString &from)
{
    return dialect
        .FormatSelectInto(u"a", {}, from.c_str(), nullptr, nullptr, nullptr, nullptr, 10, ST_SAMPLE_PERCENT, nullptr)
        .front();
}

} // namespace

// A FROM text and the sample of a share of its rows: either the sample is refused (type 14) or it
// is written once, outside every quoted name, and the rest of the statement is the FROM text as
// given. One table of any name the dialect quotes, with an alias, is always sampled.
COR_FUZZ_TARGET(table_sample_from)
{
    // The FROM text reaches the dialect as a NUL-terminated text: it ends at a NUL.
    const TString input = CorFuzz::Utf16Text(data, size);
    const TString text = input.left(input.find(u'\0'));
    const HiveDialect &hive = *HiveDialect::Singleton();
    const PrestoDialect &presto = *PrestoDialect::Singleton();
    const TString head(u"SELECT a\nFROM ");
    for (const auto &[dialect, sample, quote] : {std::make_tuple<const SQLDialect *>(&hive, kHiveSample, u'`'),
             std::make_tuple<const SQLDialect *>(&presto, kPrestoSample, u'"')}) {
        try {
            const TString statement = Sampled(*dialect, text);
            CorFuzz::Check(statement.startsWith(head), "the sampled select loses its head");
            const TString from = statement.mid(head.size());
            // The name may hold the sample's text too: one of its places must be the written one.
            const TString written(sample);
            bool found = false;
            for (size_t at = from.find(written); at != TString::npos && !found; at = from.find(written, at + 1)) {
                size_t quotes = 0;
                for (size_t position = 0; position < at; ++position)
                    quotes += from[position] == quote;
                found = quotes % 2 == 0 && from.left(at) + from.mid(at + written.size()) == text;
            }
            CorFuzz::Check(found, "the sample is not written once outside the names, the FROM text unchanged");
        } catch (const DataSourceException &error) {
            CorFuzz::Check(error.GetType() == 14, "a sample is refused other than as unwritable");
        }
        if (input.contains(u'\0'))
            continue;
        const TString table = dialect->QuoteIdentifier(input);
        const TString aliased = table + u" " + dialect->QuoteIdentifier(input);
        CorFuzz::Check(Sampled(*dialect, aliased).contains(sample), "one quoted table with an alias is not sampled");
    }
}
