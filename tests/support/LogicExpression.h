#pragma once

#include "platform/corsys/CorvaneException.h"

#include <functional>

namespace CorTest {

// The failed expression of the logic exception the action raises; "<no logic exception>" when it
// raises none.
inline TString LogicExpressionOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const LogicException &exception) {
        return exception.GetExpression();
    }
    return TString(u"<no logic exception>");
}

} // namespace CorTest
