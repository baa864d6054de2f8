#include "fuzz/FuzzTarget.h"

#include "platform/corcore/VersionNumber.h"

// Reading never throws; the text a version shows reads back to the same version and suffix.
// The first byte picks how many words are skipped, the rest is the version text. The exact
// reading takes only digits with single separators between them, one number for each run of
// digits, and its numbers read back exactly.
COR_FUZZ_TARGET(version_number)
{
    if (size == 0)
        return;
    const int skipWords = data[0] % 4;
    const VersionNumber version(CorFuzz::Utf8Text(data + 1, size - 1), u'.', u'-', skipWords);
    const TString shown = version.GetAsString();
    const VersionNumber reread(shown);
    CorFuzz::Check(reread == version, "the shown version reads back as another version");
    CorFuzz::Check(reread.GetNumbers() == version.GetNumbers(), "the shown version reads back other numbers");
    CorFuzz::Check(reread.GetAsString() == shown, "the shown version reads back as another text");
    CorFuzz::Check(VersionNumber(version.GetNumbersAsString()).GetNumbers() == version.GetNumbers(),
        "the numbers alone read back as other numbers");

    const TString text = CorFuzz::Utf8Text(data + 1, size - 1);
    VersionNumber exact;
    if (!VersionNumber::ReadExact(text, exact))
        return;
    std::size_t separators = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool separator = text[at] == u'.' || text[at] == u'-';
        CorFuzz::Check(separator || (text[at] >= u'0' && text[at] <= u'9'), "an exact version holds another character");
        if (!separator)
            continue;
        ++separators;
        CorFuzz::Check(at != 0 && at + 1 != text.size() && text[at + 1] != u'.' && text[at + 1] != u'-',
            "an exact version has a separator at an end or two in a row");
    }
    CorFuzz::Check(exact.GetCount() == separators + 1, "an exact version has another count of numbers");
    VersionNumber exactAgain;
    CorFuzz::Check(VersionNumber::ReadExact(exact.GetNumbersAsString(), exactAgain) &&
            exactAgain.GetNumbers() == exact.GetNumbers(),
        "an exact version's numbers read back as other numbers");
}
