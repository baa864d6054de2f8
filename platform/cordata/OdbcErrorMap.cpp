/*
 * Turns the diagnostic records of a failed call into one exception. Throw asks Classify for a type
 * and builds the exception from it; ThrowFromHandle first collects the records from the handle.
 * Every path masks the caller's secrets in the context and hands them on for the stacked records.
 */
#include "platform/cordata/OdbcErrorMap.h"

#include "platform/cordata/QueryCancelledException.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace {

using DataSourceExceptionTypes::kConnectFailure;
constexpr int kGeneralFailure = DataSourceExceptionTypes::kGeneral;

// The pattern "*" alone shrinks to an empty prefix, which every state begins with, so such a rule
// rests on its message fragment.
bool StateMatches(std::u16string_view pattern, const TString &sqlState)
{
    if (!pattern.empty() && pattern.back() == u'*') {
        pattern.remove_suffix(1);
        return sqlState.startsWith(pattern, TString::CaseInsensitive);
    }
    return sqlState.EqualsNoCase(pattern);
}

// The phase, the state and the text must all fit the same record; a null fragment sets no
// condition on the text.
bool RuleMatches(const OdbcErrorRule &rule, const OdbcDiagRecord &record, OdbcCallPhase phase)
{
    if (rule.phase != OdbcCallPhase::Any && rule.phase != phase)
        return false;
    if (!StateMatches(rule.sqlState, record.sqlState))
        return false;
    return !rule.messageFragment || record.message.contains(rule.messageFragment, TString::CaseInsensitive);
}

} // namespace

namespace OdbcErrorMap {

int Classify(const std::vector<OdbcDiagRecord> &records, OdbcCallPhase phase)
{
    // Rules form the outer loop, so table order outranks record order: with 08S01 first and HY008
    // second, the HY008 rule still wins and the call counts as cancelled.
    for (std::size_t ruleIndex = 0; ruleIndex < kRuleCount; ++ruleIndex) {
        for (const OdbcDiagRecord &record : records) {
            if (RuleMatches(kRules[ruleIndex], record, phase))
                return kRules[ruleIndex].exceptionType;
        }
    }
    return phase == OdbcCallPhase::Connect ? kConnectFailure : kGeneralFailure;
}

void Throw(const std::vector<OdbcDiagRecord> &records, OdbcCallPhase phase, const TString &context,
    const std::vector<TString> &secrets)
{
    const int type = Classify(records, phase);
    if (type == kCancelled) {
        QueryCancelledException cancelled(SecretRedaction::ScrubSecretValues(context, secrets));
        OdbcDiagnostics::StackRecords(cancelled, records, secrets);
        throw cancelled;
    }
    DataSourceException exception = OdbcDiagnostics::MakeException(records, context, type, secrets);
    // The record list may be empty, and front() needs a first record.
    if (!records.empty())
        exception.SetAttribute(kAttrSqlState, records.front().sqlState);
    throw exception;
}

void ThrowFromHandle(OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle, OdbcCallPhase phase,
    const TString &context, const std::vector<TString> &secrets)
{
    Throw(OdbcDiagnostics::Collect(api, handleType, handle), phase, context, secrets);
}

} // namespace OdbcErrorMap
