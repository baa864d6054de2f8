/*
 * Collects the "-D" items of an argument list into an option map in one pass from left to right,
 * cutting each at its first '='.
 */
#include "platform/corcore/CorvaneCmdLine.h"

AppOptions::Map CorvaneCmdLine::ParseCmdLine(const std::vector<TString> &arguments)
{
    static const TString kPrefix(u"-D");
    AppOptions::Map options;
    for (size_t argumentIndex = 1; argumentIndex < arguments.size(); ++argumentIndex) {
        const TString &item = arguments[argumentIndex];
        if (!item.startsWith(kPrefix))
            continue;
        const TString body = item.mid(kPrefix.size());
        const size_t separator = body.find(u'=');
        const TString name = separator == TString::npos ? body : body.left(separator);
        // "-D" and "-D=5" both end here.
        if (name.empty())
            continue;
        // "-Dfilter=a=b" sets "filter" to "a=b", because only the first '=' separates.
        options.SetOptionValue(name, separator == TString::npos ? TString() : body.mid(separator + 1));
    }
    return options;
}
