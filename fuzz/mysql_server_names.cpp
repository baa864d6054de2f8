#include "fuzz/FuzzTarget.h"

#include "connectors/mysql/MySQLBaseDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

const MySQLBase41Dialect &MySQL41()
{
    return *MySQLBase41Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}

bool IsPlainName(const TString &name)
{
    return std::all_of(name.begin(), name.end(), [](char16_t character) {
        return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
            (character >= u'0' && character <= u'9') || character == u'_';
    });
}

// A server's collation name: a platform collation or the unknown one, the same every time; its
// introducer is a plain name; every score of it is one the scores are made of.
void CheckCollationName(const TString &name)
{
    const MySQLBase41Dialect &dialect = MySQL41();
    const Collation collation = dialect.TranslateCollationName(name);
    CorFuzz::Check(collation == dialect.TranslateCollationName(name), "a name translates two ways");
    if (!collation.IsUnknown()) {
        TString introducer = dialect.GetCharsetIntroducer(collation);
        if (!introducer.empty() && introducer.back() == u' ')
            introducer.pop_back();
        CorFuzz::Check(introducer.empty() || (introducer.front() == u'_' && IsPlainName(introducer)),
            "an introducer that is no name");
        CorFuzz::Check(!dialect.GetCollationName(collation).empty(), "a collation without MySQL name");
    }
    for (const int32_t storage : {129, 130}) {
        for (const Collation &wanted : {collation, GetBinaryCollation(), Collation(TString(u"LEN_RUS"))}) {
            const int score = dialect.GetCollationMatchScore(storage, wanted, name);
            CorFuzz::Check(score == 0 || score == 2 || (score >= 4 && score <= 9), "a score out of its range");
        }
    }
}

// Character set and collation names from a connection's metadata go unquoted after CHARSET and
// COLLATE: only plain names are written, anything else is refused.
void CheckColumnAttributes(const TString &charset, const TString &collation)
{
    SQL::ColumnDefinition column = SQL::ColumnDefinition().WithType(DT_STRING, 129);
    column.name = TString(u"c");
    column.length = 8;
    column.attributes[TString(MySQLConstants::attrMySQLCharSet)] = DataValue(Collation(), charset);
    column.attributes[TString(MySQLConstants::attrMySQLCollationID)] = DataValue(Collation(), collation);
    TString definition;
    try {
        definition = MySQL41().FormatColumnDefinition(column);
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 14, "a refused name is of another type");
        CorFuzz::Check(!IsPlainName(charset) || !IsPlainName(collation), "a plain name refused");
        return;
    }
    CorFuzz::Check(IsPlainName(charset) && IsPlainName(collation), "a name that is not plain written");
    TString expected(u"`c` VARCHAR(8)");
    if (!charset.empty())
        expected += u" CHARSET " + charset;
    if (!collation.empty())
        expected += u" COLLATE " + collation;
    CorFuzz::Check(definition == expected, "the definition holds other than the names");
}

std::optional<uint64_t> Decimal(const std::string &digits)
{
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

// A session id is a decimal number (blanks around it) and KILL writes that number, or it is
// refused.
void CheckKillSession(const TString &session)
{
    TString statement;
    try {
        statement = MySQL41().FormatKillSession(session);
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 14, "a refused session is of another type");
        CorFuzz::Check(!session.empty(), "the empty session refused");
        return;
    }
    if (session.empty()) {
        CorFuzz::Check(statement.empty(), "a statement for the empty session");
        return;
    }
    CorFuzz::Check(statement.startsWith(u"KILL "), "no KILL");
    const std::optional<uint64_t> written = Decimal(statement.mid(5).toUtf8());
    const std::optional<uint64_t> given = Decimal(session.trimmed().toUtf8());
    CorFuzz::Check(written.has_value(), "KILL of other than a number");
    CorFuzz::Check(given.has_value(), "KILL of a session that is no number");
    CorFuzz::Check(written == given, "KILL of another number");
}

} // namespace

// Texts from a MySQL server's metadata, separated by NUL bytes: a collation name, a column's
// character set and collation names, a session id. A missing part is the first.
COR_FUZZ_TARGET(mysql_server_names)
{
    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    auto part = [&](size_t index) {
        const std::string_view text = parts.empty() ? std::string_view() : parts[index < parts.size() ? index : 0];
        return CorFuzz::Utf8Text(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    };
    CheckCollationName(part(0));
    CheckColumnAttributes(part(1), part(2));
    CheckKillSession(part(3));
}
