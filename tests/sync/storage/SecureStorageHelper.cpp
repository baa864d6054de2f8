// The second process of the secure storage tests: the same user's other program (tray or service)
// on the same store ($CORSYNC_CREDENTIAL_DIR).
#include "sync/storage/SecureStorage.h"

#include "sync/config/DataConnectionID.h"
#include "sync/core/DataSyncException.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/records/ClientLoginInformation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace VizoRuze;

// Takes the mode, the service URL and then the mode's own arguments. The exit code is 0 when the
// work is done, 1 for a DataSyncException (its message goes to stderr), 2 for arguments that fit
// no mode and 3 when the requested credentials are not stored.
int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const SecureStorage storage(TString::fromUtf8(argv[2]));
    try {
        if (mode == "read") {
            const auto login = storage.GetClientLoginInformation();
            // With false a missing record gives null instead of empty credentials; it is printed
            // as an empty password and the exit code stays 0.
            const auto credentials = storage.LoadDataSourceCredentials(TString(u"ds1"), false);
            std::printf("client=%s\n", login->GetClientName().toUtf8().c_str());
            std::printf("password=%s\n", credentials ? credentials->GetPassword().Get().toUtf8().c_str() : "");
            return 0;
        }
        if (mode == "credentials" && (argc == 4 || argc == 5)) {
            const TString uri = TString::fromUtf8(argv[3]);
            // A fifth argument names a connection of the data source; without it the data source's
            // own record is read.
            const auto credentials = argc == 5 ? storage.LoadDataConnectionCredentialsForConnection(uri,
                                                     DataConnectionID(TString::fromUtf8(argv[4]), TString()), false)
                                               : storage.LoadDataSourceCredentials(uri, false);
            if (!credentials)
                return 3;
            std::printf("user=%s\npassword=%s\n", credentials->GetUserName().Get().toUtf8().c_str(),
                credentials->GetPassword().Get().toUtf8().c_str());
            return 0;
        }
        if (mode == "write" && argc == 5) {
            const std::string prefix = argv[3];
            const int count = std::atoi(argv[4]);
            for (int index = 0; index < count; ++index) {
                // Names and passwords follow from the prefix, so the parent can work them out: "a"
                // and 2 give a-0 with a-0-secret and a-1 with a-1-secret.
                const TString name = TString::fromUtf8(prefix + "-" + std::to_string(index));
                storage.SaveDataSourceCredentials(name,
                    UserCredentials::MakeUnique(
                        SecureString::MakeFromCopy(TString(u"user")), SecureString::MakeFromCopy(name + u"-secret")));
            }
            return 0;
        }
    } catch (const DataSyncException &exception) {
        std::fprintf(stderr, "%s\n", exception.GetMessage().toUtf8().c_str());
        return 1;
    }
    return 2;
}
