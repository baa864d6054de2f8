#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DateTime.h"

// Driver text of a date or time: a read value writes its default form, which reads back the same.
COR_FUZZ_TARGET(date_time_formats)
{
    DateTime value;
    if (!DateTime::ParseDateTimeTryAllFormats(CorFuzz::Utf8Text(data, size), value))
        return;
    const TString written = value.Format();
    DateTime reread;
    CorFuzz::Check(DateTime::ParseDateTimeTryAllFormats(written, reread), "the default form does not read back");
    CorFuzz::Check(reread == value && reread.HasDate() == value.HasDate(), "the default form reads back another time");
}
