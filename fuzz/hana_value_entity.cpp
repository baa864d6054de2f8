#include "fuzz/FuzzTarget.h"

#include "connectors/hana/VariableViewRecord.h"

// A value entity as the HANA modelling catalogue names it, which a value query writes into FROM
// as it stands. Accepted, it holds outside its double-quoted segments only identifier characters
// and dots, its quoted segments closed and not empty; so no blank, statement end, parenthesis or
// comment can reach the statement.
COR_FUZZ_TARGET(hana_value_entity)
{
    const TString entity = CorFuzz::Utf8Text(data, size);
    if (!IsHanaObjectReference(entity))
        return;
    CorFuzz::Check(!entity.empty(), "an empty entity is accepted");
    bool quoted = false;
    std::size_t opened = 0;
    char16_t previous = u'.';
    for (std::size_t index = 0; index < entity.size(); ++index) {
        const char16_t c = entity[index];
        CorFuzz::Check(c != u'\0', "a NUL is accepted");
        if (c == u'"') {
            if (quoted && index + 1 < entity.size() && entity[index + 1] == u'"') {
                ++index;
                continue;
            }
            CorFuzz::Check(quoted || previous == u'.', "a quote starts inside a plain segment");
            CorFuzz::Check(!quoted || index > opened + 1, "an empty quoted segment");
            opened = index;
            quoted = !quoted;
            previous = u'"';
            continue;
        }
        if (quoted)
            continue;
        CorFuzz::Check(c > 0x7F || c == u'.' || c == u'_' || c == u'$' || c == u'#' || c == u'/' ||
                (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'),
            "a character outside the identifier ones stands outside quotes");
        CorFuzz::Check(c != u'.' || previous != u'.', "an empty segment");
        CorFuzz::Check(c == u'.' || previous != u'"', "a quoted segment runs on into a plain one");
        previous = c;
    }
    CorFuzz::Check(!quoted, "a quoted segment is left open");
    CorFuzz::Check(previous != u'.', "the entity ends in a dot");
}
