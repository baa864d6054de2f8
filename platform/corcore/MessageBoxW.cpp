#include "platform/corcore/MessageBoxW.h"

#include "platform/corcore/LogImpl.h"

#include <cstdio>
#include <string>

namespace Os {

int MessageBoxW(void * /*owner*/, const TString &text, const TString &caption, unsigned /*type*/)
{
    TString line = caption.isEmpty() ? text : caption + u": " + text;
    // One message, one line: a line break in the text would split it in the log.
    for (char16_t &unit : line) {
        if (unit == u'\n' || unit == u'\r')
            unit = u' ';
    }
    const std::string utf8 = line.toUtf8() + "\n";
    std::fputs(utf8.c_str(), stderr);
    std::fflush(stderr);
    LogMessage(TLog::Error, line);
    return kMessageBoxIdOk;
}

} // namespace Os
