#pragma once

#include "sync/core/DataSyncException.h"

#include <string>

namespace CorTest {

// "ok" when the call returns, the category and text of a DataSyncException ("21/The ..."), "other"
// for any other exception: a table of cases then shows each outcome in one string.
template<typename Call>
std::string FailureText(Call call)
{
    try {
        call();
        return "ok";
    } catch (const VizoRuze::DataSyncException &exception) {
        return std::to_string(exception.GetCategory()) + "/" + exception.GetMessage().toUtf8();
    } catch (...) {
        return "other";
    }
}

} // namespace CorTest
