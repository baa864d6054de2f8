#include "fuzz/FuzzTarget.h"

#include "platform/corcore/ReStringParser.h"

#include <QRegularExpression>

// A schema pattern from a data source and a name from a server: the matcher never throws, an
// invalid pattern matches nothing and says why, and a name written as an escaped pattern matches
// itself (whole-name matching, both cases).
COR_FUZZ_TARGET(re_string_parser)
{
    const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
    const TString pattern = parts.empty() ? TString() : TString::fromUtf8(parts[0]);
    const TString name = parts.size() > 1 ? TString::fromUtf8(parts[1]) : TString();
    for (const bool caseSensitive : {false, true}) {
        const ReStringParser parser(pattern, caseSensitive, ReStringParser::QtRegularExpression);
        const bool matched = parser.match(name);
        if (!parser.IsValid()) {
            CorFuzz::Check(!matched, "an invalid pattern matched");
            CorFuzz::Check(!parser.GetErrorText().empty(), "an invalid pattern gives no reason");
        }
        const ReStringParser literal(TString::fromQString(QRegularExpression::escape(name.toQString())), caseSensitive,
            ReStringParser::QtRegularExpression);
        CorFuzz::Check(literal.IsValid(), "an escaped name is no pattern");
        CorFuzz::Check(literal.match(name), "an escaped name does not match itself");
        CorFuzz::Check(!literal.match(name + u"x"), "an escaped name matches a longer one");
    }
}
