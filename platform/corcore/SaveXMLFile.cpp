/*
 * Wraps a text file write so that a CorvaneException becomes a false result and a callback.
 */
#include "platform/corcore/SaveXMLFile.h"

#include "platform/corcore/FileUtils.h"
#include "platform/corcore/TFile.h"
#include "platform/corsys/CorvaneException.h"

bool SaveXMLFile(const TPath &file, const TString &text, bool overwrite, bool withByteOrderMark,
    const std::function<void(const TString &failure)> &onFailure)
{
    // Answered before the try: a kept file is no failure, so onFailure is not called.
    if (!overwrite && FileExists(file))
        return false;
    try {
        if (withByteOrderMark)
            TFile::SaveTextFile(file, TString(u"\uFEFF") + text);
        else
            TFile::SaveTextFile(file, text);
        return true;
    } catch (const CorvaneException &failure) {
        // An empty callback is allowed; the caller then gets only false.
        if (onFailure)
            onFailure(failure.GetConcatenatedMessages());
        return false;
    }
}
