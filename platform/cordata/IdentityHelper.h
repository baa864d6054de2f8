#pragma once

#include "platform/cordata/FunctionReferenceHelper.h"

// Calculations whose result depends on who asks (the user's name, domain or groups): such fields
// and data sources must not be answered from another user's cache.
class IdentityHelper : public FunctionReferenceHelper
{
public:
    // The platform's user functions.
    IdentityHelper();
    explicit IdentityHelper(std::set<TString> functions) : FunctionReferenceHelper(std::move(functions)) { }

    // The calling thread's session's helper, else the platform's.
    static RefCntPtr<const IdentityHelper> ForSession();
    static bool FieldReferencesUser(const NamespaceEditor &names, const Column &column);
    static bool DataSourceFilterReferencesUser(const DataSource &dataSource);
};
