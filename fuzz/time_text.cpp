#include "fuzz/FuzzTarget.h"

#include "sync/core/Time.h"

#include <stdexcept>

using namespace VizoRuze;

// The time and duration readers of records: a refused text is std::invalid_argument (their
// documented error); a read one writes a text that reads back to the same time or span.
COR_FUZZ_TARGET(time_text)
{
    const TString text = CorFuzz::Utf8Text(data, size);
    try {
        const Time time = TimeFromString(text);
        const TString written = TimeToString(time);
        CorFuzz::Check(TimeFromString(written) == time, "a written time reads back as another time");
    } catch (const std::invalid_argument &) { }
    try {
        const Duration duration = DurationFromString(text);
        const TString written = DurationToString(duration);
        CorFuzz::Check(DurationFromString(written) == duration, "a written duration reads back as another span");
    } catch (const std::invalid_argument &) { }
}
