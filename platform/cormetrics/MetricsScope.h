#pragma once

#include "platform/corsys/TString.h"

#include <chrono>

namespace Metrics {

// Times a named piece of work while metrics are on: one debug log line with its duration when the
// scope ends. Nothing is collected beyond that line; with metrics off the scope does nothing.
class Scope
{
public:
    explicit Scope(const TString &name);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    TString m_name;
    bool m_active;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace Metrics
