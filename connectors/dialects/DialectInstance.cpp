/*
 * Builds a dialect's properties record on first use through InitOnce and hands out a reference to
 * the record kept in the slot.
 */
#include "connectors/dialects/DialectInstance.h"

#include "platform/corsys/CorvaneException.h"

namespace {

boost::any *CreateProperties(void *context)
{
    const DialectInstance::BuildPropertiesFn build = *static_cast<const DialectInstance::BuildPropertiesFn *>(context);
    // Ownership moves to the shared_ptr at once, so a null result can be checked before the
    // boost::any is made.
    std::shared_ptr<GenericODBC::DialectProperties> record(build().release());
    COR_CHECK(record);
    return new boost::any(std::move(record));
}

} // namespace

namespace DialectInstance {

const GenericODBC::DialectProperties &GetProperties(void **slot, BuildPropertiesFn build)
{
    COR_CHECK(build);
    InitOnce(slot, &CreateProperties, &build, &ExtractProperties);
    return *static_cast<const GenericODBC::DialectProperties *>(InitOnceLoad(slot));
}

void *ExtractProperties(boost::any *record)
{
    return boost::any_cast<std::shared_ptr<GenericODBC::DialectProperties> &>(*record).get();
}

} // namespace DialectInstance
