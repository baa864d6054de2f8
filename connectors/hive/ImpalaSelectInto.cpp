/*
 * Writes a select-into statement through the connection's dialect, adding a row limit for Impala
 * servers older than 2.0. Format decides from the connection type and server version whether the
 * limit applies, and ParseOrderByLimit reads it from the connection's attribute. The optional
 * clauses arrive as pointers and reach the dialect as null when absent.
 */
#include "connectors/hive/ImpalaSelectInto.h"

#include "connectors/hive/HiveConnection.h"
#include "connectors/impala/ImpalaDialect.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/CorvaneException.h"

#include <charconv>
#include <string>

namespace ImpalaSelectInto {

int32_t ParseOrderByLimit(const TString &text)
{
    const std::string digits = text.toUtf8();
    int32_t limit = 0;
    const char *end = digits.data() + digits.size();
    const auto [next, error] = std::from_chars(digits.data(), end, limit);
    // The whole text must be a number that fits 32 bits. "100" gives 100 and "-5" gives -5, while
    // an empty text, "100 " with its trailing blank, "+5" and "99999999999" all give the default.
    if (digits.empty() || error != std::errc() || next != end)
        return HiveConstants::sOrderByLimit;
    return limit;
}

std::vector<TString> Format(const HiveConnection &connection, const TString &selectList,
    const std::vector<TString> &columns, const TString *from, const TString *where, const TString *groupBy,
    const TString *having, const TString *orderBy, float top, int topUnits, const QualifiedName *target)
{
    // Both conditions are needed, and the comparison is strict: a 2.0 server already gets the
    // plain statement.
    const bool withLimit =
        HiveConnection::IsImpalaType(connection.GetConnectionAttribute(DataConnectionAttrs::attrConnectionType)) &&
        connection.GetServerVersion() < HiveConstants::sVersion2_0_Impala;
    const SQLDialect *dialect = connection.GetDialect();
    COR_CHECK(dialect != nullptr);
    // Keeps an absent clause null, distinct from one that is present but empty.
    const auto text = [](const TString *clause) { return clause ? clause->c_str() : nullptr; };
    // As the base writes it: an empty list selects every column.
    const TString list = selectList.empty() ? TString(u"*") : selectList;
    // This string must outlive the calls below, since intoText points into its buffer.
    const TString into = target ? connection.QuoteQualifiedName(*target) : TString();
    const char16_t *intoText = target ? into.c_str() : nullptr;
    const auto units = static_cast<SortUnits>(topUnits);
    // The limit overload exists on ImpalaDialect, so an old Impala connection holding another
    // dialect falls through to the plain statement.
    if (const auto *impala = dynamic_cast<const ImpalaDialect *>(dialect); impala && withLimit) {
        const int32_t limit =
            ParseOrderByLimit(connection.GetConnectionAttribute(DataConnectionAttrs::attrOrderByLimit));
        return impala->FormatSelectIntoWithOrderByLimit(list.c_str(), columns, text(from), text(where), text(groupBy),
            text(having), text(orderBy), top, units, intoText, limit);
    }
    return dialect->FormatSelectInto(list.c_str(), columns, text(from), text(where), text(groupBy), text(having),
        text(orderBy), top, units, intoText);
}

} // namespace ImpalaSelectInto
