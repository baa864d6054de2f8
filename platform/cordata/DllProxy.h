#pragma once

#include "platform/corcore/TLibrary.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

// A library loaded at run time whose functions are looked up by name. The library stays loaded for
// the proxy's life. Loading and looking up fail with a DataSourceException of type 7 that names the
// library (the file tried and the loader's reason) or the function.
class DllProxy : public RefCntObject
{
public:
    ~DllProxy() override;
    DllProxy(const DllProxy &) = delete;
    DllProxy &operator=(const DllProxy &) = delete;

    // The address of an exported function; MissingFunction when the library has none of that name.
    virtual void *LoadFunction(const char *name);
    // Raises the failure for a function the library lacks (the loader's error number, 0 when none).
    virtual void *MissingFunction(const char *name, unsigned long error);

    // The file the loader was given (the library text after TLibrary::NormalizeLibPath).
    const TString &GetLibraryFile() const { return m_file; }

protected:
    // Loads the library. A bare name is searched on the loader's path only when allowPathLoad is
    // set; otherwise the library must be named by its path.
    DllProxy(const TString &library, bool allowPathLoad, TLibrary::LoadHints hints);

private:
    TString m_file;
    void *m_handle = nullptr;
};
