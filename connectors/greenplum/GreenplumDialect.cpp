/*
 * Keeps the process's one dialect instance in a static slot that DialectInstance fills.
 */
#include "connectors/greenplum/GreenplumDialect.h"

#include "connectors/dialects/DialectInstance.h"

const GreenplumDialect *GreenplumDialect::Singleton()
{
    static void *slot = nullptr;
    return DialectInstance::InitSingleton<GreenplumDialect>(&slot);
}
