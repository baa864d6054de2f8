#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/corcore/QualifiedName.h"

#include <memory>

// Told of a value that a data source could not hand over as it was (kind 5: truncated); the value
// given is the one that was kept.
class IDataErrorHandler
{
public:
    virtual void OnDataError(int errorKind, const FieldName &field, const DataValue &value) = 0;
    virtual ~IDataErrorHandler() = default;
};

// The process's data error handler; none unless one is set.
class DataErrorMgr
{
public:
    static std::shared_ptr<IDataErrorHandler> GetHandler();
    // An empty handler removes it; returns the previous one.
    static std::shared_ptr<IDataErrorHandler> SetHandler(std::shared_ptr<IDataErrorHandler> handler);
};
