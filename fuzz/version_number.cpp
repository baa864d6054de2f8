#include "fuzz/FuzzTarget.h"

#include "platform/corcore/VersionNumber.h"

// Reading never throws; the text a version shows reads back to the same version and suffix.
// The first byte picks how many words are skipped, the rest is the version text.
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
}
