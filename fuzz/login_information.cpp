/*
 * Reads the input as login information and, if accepted, compares two written texts, not the
 * objects: the JSON of the first read and that of its reread.
 */
#include "fuzz/FuzzTarget.h"

#include "sync/core/DataSyncException.h"
#include "sync/records/ClientLoginInformation.h"

using namespace VizoRuze;

COR_FUZZ_TARGET(login_information)
{
    ClientLoginInformation::Ptr login;
    try {
        login = ClientLoginInformation::FromJsonText(CorFuzz::Utf8Text(data, size));
    } catch (const DataSyncException &) {
        return;
    }
    const TString written = login->ToJsonText();
    ClientLoginInformation::Ptr reread;
    try {
        reread = ClientLoginInformation::FromJsonText(written);
    } catch (const DataSyncException &error) {
        // Only the first read may refuse its text; this one came from ToJsonText.
        CorFuzz::Fail("the written login information does not read back: " + std::string(error.what()));
    }
    CorFuzz::Check(reread->ToJsonText() == written, "the login information read back writes another text");
}
