/*
 * Decides whether a column's calculation or a data source's filters call one of a fixed set of
 * functions: one set about the user, one whose values change between runs. The static entry points
 * fetch the session's helper, or a shared default, and pass the question to ColumnCalls or
 * FiltersCall. Those leave the formula reading to a FieldValidator built for that one call.
 */
#include "platform/cordata/FunctionReferenceHelper.h"

#include "platform/corcore/SessionContext.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/FieldValidator.h"
#include "platform/cordata/IdentityHelper.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/TransientDataHelper.h"

namespace {

// The session's helper of the kind, else the platform's one.
template<typename Helper, typename Load>
RefCntPtr<const Helper> SessionHelperOr(Load load)
{
    // One default per helper type, built on first use and shared by every later call that needs
    // it.
    static const RefCntPtr<const Helper> s_platform(new Helper());
    if (SessionContext::HasSessionContext()) {
        // A session without its own helper gives null here and falls through to the default.
        if (RefCntPtr<Helper> own = load(SessionContext::Get()))
            return own;
    }
    return s_platform;
}

} // namespace

bool FunctionReferenceHelper::ColumnCalls(const NamespaceEditor &names, const Column &column) const
{
    const FieldValidator validator(names);
    const RefCntPtr<DataSource> home = validator.FindHome(column);
    // With a home the field names can be resolved, so calculations reached through them count too.
    if (home)
        return validator.CallsAnyFunction(*home, column, m_functions);
    // Without a home only the column's own formula is read. Names match because CalledFunctions
    // and the set both use upper case.
    for (const TString &called : FieldValidator::CalledFunctions(column.GetFormula())) {
        if (m_functions.count(called))
            return true;
    }
    return false;
}

bool FunctionReferenceHelper::FiltersCall(const DataSource &dataSource) const
{
    // The data source's own fields resolve through it as the home; no other data source is known.
    const MinTempNamespaceEditor names;
    const FieldValidator validator(names);
    for (const TString &filter : dataSource.GetFilters()) {
        if (validator.FormulaCallsAnyFunction(dataSource, filter, m_functions))
            return true;
    }
    return false;
}

// Names must be in upper case, since called names are compared in that form; "Username" would
// never match.
IdentityHelper::IdentityHelper()
    : FunctionReferenceHelper({TString(u"USERNAME"), TString(u"FULLNAME"), TString(u"USERDOMAIN"),
          TString(u"ISMEMBEROF"), TString(u"ISUSERNAME"), TString(u"ISFULLNAME"), TString(u"USERATTRIBUTE"),
          TString(u"USERATTRIBUTEINCLUDES")})
{ }

RefCntPtr<const IdentityHelper> IdentityHelper::ForSession()
{
    return SessionHelperOr<IdentityHelper>(
        [](const SessionContext &session) { return session.GetIdentityHelper<IdentityHelper>(); });
}

bool IdentityHelper::FieldReferencesUser(const NamespaceEditor &names, const Column &column)
{
    return ForSession()->ColumnCalls(names, column);
}

bool IdentityHelper::DataSourceFilterReferencesUser(const DataSource &dataSource)
{
    return ForSession()->FiltersCall(dataSource);
}

TransientDataHelper::TransientDataHelper()
    : FunctionReferenceHelper({TString(u"NOW"), TString(u"TODAY"), TString(u"RAND"), TString(u"RANDOM")})
{ }

RefCntPtr<const TransientDataHelper> TransientDataHelper::ForSession()
{
    return SessionHelperOr<TransientDataHelper>(
        [](const SessionContext &session) { return session.GetTransientDataHelper<TransientDataHelper>(); });
}

bool TransientDataHelper::FieldReferencesTransientData(const NamespaceEditor &names, const Column &column)
{
    return ForSession()->ColumnCalls(names, column);
}

bool TransientDataHelper::DataSourceFilterReferencesTransientData(const DataSource &dataSource)
{
    return ForSession()->FiltersCall(dataSource);
}
