#pragma once

#include "platform/cordata/FunctionReferenceHelper.h"

// Calculations whose result changes from one run to the next (the current time, random numbers):
// their results are never cached.
class TransientDataHelper : public FunctionReferenceHelper
{
public:
    // The platform's transient functions.
    TransientDataHelper();
    explicit TransientDataHelper(std::set<TString> functions) : FunctionReferenceHelper(std::move(functions)) { }

    // The calling thread's session's helper, else the platform's.
    static RefCntPtr<const TransientDataHelper> ForSession();
    static bool FieldReferencesTransientData(const NamespaceEditor &names, const Column &column);
    static bool DataSourceFilterReferencesTransientData(const DataSource &dataSource);
};
