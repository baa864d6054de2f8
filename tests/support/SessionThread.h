#pragma once

#include "platform/corcore/SessionContext.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/support/LayeredDocuments.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>

namespace CorTest {

// Runs the work on a request thread that carries the session's context, as the data server does;
// what it raises is a test failure.
inline void RunInSessionThread(const RefCntPtr<SessionContext> &context, const std::function<void()> &work)
{
    std::thread request([&] {
        SessionContextRestorer restorer(context);
        try {
            work();
        } catch (const CorvaneException &failure) {
            ADD_FAILURE() << "raised: " << failure.CollateMessagesForLog().toUtf8();
        } catch (const std::exception &failure) {
            ADD_FAILURE() << "raised: " << failure.what();
        }
    });
    request.join();
}

// The layered query document that reads the named fields of the published data source.
inline TString LayeredProxyQueryDocument(std::initializer_list<const char16_t *> fields)
{
    std::vector<FieldName> names;
    for (const char16_t *field : fields)
        names.push_back(FieldName::ParseUnquoted(TString(field)));
    return LayeredDocument(LogicalQuery::LogicalQuery(
        std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"sqlproxy"))), names));
}

} // namespace CorTest
