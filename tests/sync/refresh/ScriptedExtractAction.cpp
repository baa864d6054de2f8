/*
 * Replaces the real extract refresh by installing itself as the extract action's instance for as
 * long as it lives. A refresh picks its step under the mutex, runs it unlocked on a context made
 * of the caller's factories and a call record, and files that record when the step ends. Script
 * and Calls take the same mutex, so a test thread can change the script or read results while a
 * refresh runs elsewhere.
 */
#include "tests/sync/refresh/ScriptedExtractAction.h"

#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/refresh/ConnectionValidators.h"

namespace CorTest {

using namespace VizoRuze;

namespace {

// Looks at the PostgreSQL entry alone as the sign of our validators, and also wants the data
// server task to be busy. The answer means something only while the guard is held.
bool OurValidatorsInstalled()
{
    const auto method = ValidatingConnector::sValidationMethods.Find(TString(PostgreSQLConstants::valueClassAttr));
    return method && *method == &ConnectionValidators::ValidateDatabaseConnection &&
        ClientAdmin::IsTaskBusy(ClientTask::DataServer);
}

std::string CredentialsFor(const std::string &leafName)
{
    AttributeMap attributes;
    if (!leafName.empty())
        attributes[DataConnectionAttrs::attrLeafConnectionName] = TString::fromUtf8(leafName);
    ConnectionValidators::ApplyConnectionCredentials(attributes);
    return LookupString(attributes, DataConnectionAttrs::attrUsername).toUtf8() + "/" +
        LookupString(attributes, DataConnectionAttrs::attrPassword).toUtf8();
}

} // namespace

ScriptedExtractAction::ScriptedExtractAction() : m_steps{Succeed()}
{
    ExtractAction::SetInstance(this);
}

ScriptedExtractAction::~ScriptedExtractAction()
{
    ExtractAction::SetInstance(nullptr);
}

std::int64_t ScriptedExtractAction::RefreshRemoteExtract(const UploadConnectionFactory &uploadConnectionFactory,
    const ValidatorGuardFactory &validatorGuardFactory, WorkbookEditor &, ValidatingConnector::Authenticator &,
    const TPath &definitionFile, const TString &dataSourceUri, RefreshType refreshType)
{
    Step step;
    std::vector<std::string> leaves;
    {
        // Copies are taken here so that the step can run without the lock. With two steps, calls
        // one to four use indexes 0, 1, 1, 1.
        std::lock_guard<std::mutex> lock(m_mutex);
        step = m_steps[std::min(m_next, m_steps.size() - 1)];
        ++m_next;
        leaves = leafNames;
    }
    ExtractCall call;
    call.uri = dataSourceUri.toUtf8();
    call.refreshType = refreshType;
    call.definitionFile = definitionFile.Utf8();
    call.credentialsSeen = leaves;
    Context context{uploadConnectionFactory, validatorGuardFactory, call};
    // Filing the call from a destructor records it when the step throws, too. The record is
    // declared after the call and the context, so it is destroyed before them.
    struct Record
    {
        ScriptedExtractAction &action;
        ExtractCall &call;
        ~Record()
        {
            std::lock_guard<std::mutex> lock(action.m_mutex);
            action.m_calls.push_back(call);
        }
    } record{*this, call};
    return step(context);
}

ScriptedExtractAction::Step ScriptedExtractAction::Succeed(std::int64_t rows)
{
    return [rows](Context &context) {
        const std::shared_ptr<void> guard = context.guard();
        context.call.guardHeld = OurValidatorsInstalled();
        // The list arrives holding leaf names, and each is overwritten by its credentials while
        // the guard is still held. FailWith leaves the names in place.
        for (std::string &leaf : context.call.credentialsSeen)
            leaf = CredentialsFor(leaf);
        context.call.uploaded = static_cast<bool>(context.upload());
        return rows;
    };
}

ScriptedExtractAction::Step ScriptedExtractAction::FailWith(std::function<void()> thrower)
{
    return [thrower](Context &context) -> std::int64_t {
        const std::shared_ptr<void> guard = context.guard();
        context.call.guardHeld = OurValidatorsInstalled();
        thrower();
        return 0;
    };
}

void ScriptedExtractAction::Script(std::vector<Step> steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_steps = std::move(steps);
    m_next = 0;
}

std::vector<ExtractCall> ScriptedExtractAction::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

} // namespace CorTest
