#pragma once

#include "platform/cordoc/ExtractAction.h"
#include "platform/corsys/TString.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace CorTest {

// What the scripted action saw of one call.
struct ExtractCall
{
    std::string uri;
    int refreshType = -1;
    std::string definitionFile;
    bool guardHeld = false; // the validators were ours and task 5 was taken while it ran
    bool uploaded = false;
    // What the validators would write into a database connection of each leaf name given in
    // ScriptedExtractAction::leafNames ("" for the whole data source): "user/password".
    std::vector<std::string> credentialsSeen;
};

// The extract action as a script: each call runs the next step (the last one repeats). A step sees
// the call's factories through the context; the default step takes the guard, reads what the
// validators would use, uploads and returns its row count.
class ScriptedExtractAction : public IExtractAction
{
public:
    struct Context
    {
        const UploadConnectionFactory &upload;
        const ValidatorGuardFactory &guard;
        ExtractCall &call;
    };
    using Step = std::function<std::int64_t(Context &)>;

    ScriptedExtractAction();
    ~ScriptedExtractAction() override;

    std::int64_t RefreshRemoteExtract(const UploadConnectionFactory &uploadConnectionFactory,
        const ValidatorGuardFactory &validatorGuardFactory, WorkbookEditor &editor,
        ValidatingConnector::Authenticator &authenticator, const TPath &definitionFile, const TString &dataSourceUri,
        RefreshType refreshType) override;

    // The default: guard, credentials, upload, then the row count.
    static Step Succeed(std::int64_t rows = 7);
    // Takes the guard, then raises what the thrower raises (the guard goes as the exception leaves).
    static Step FailWith(std::function<void()> thrower);

    void Script(std::vector<Step> steps);
    std::vector<ExtractCall> Calls() const;

    std::vector<std::string> leafNames{""};

private:
    mutable std::mutex m_mutex;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::vector<ExtractCall> m_calls;
};

} // namespace CorTest
