/*
 * Opens a shared library in the constructor, holds the dlopen handle for the object's life and
 * closes it in the destructor. A load that fails throws out of the constructor, so LoadFunction
 * uses the handle without testing it. A name that is not found goes through the virtual
 * MissingFunction, whose return value LoadFunction passes on, so a subclass may supply a
 * substitute.
 */
#include "platform/cordata/DllProxy.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <dlfcn.h>

namespace {

[[noreturn]] void ThrowNotLoaded(const TString &file, const TString &reason)
{
    throw DataSourceException(TFormatString(u"The library %1 could not be loaded: %2").arg(file).arg(reason),
        DataSourceExceptionTypes::kDriverNotFound);
}

} // namespace

DllProxy::DllProxy(const TString &library, bool allowPathLoad, TLibrary::LoadHints hints)
    : m_file(TLibrary::NormalizeLibPath(library))
{
    if (m_file.empty())
        ThrowNotLoaded(library, u"no library is named");
    // dlopen takes a name with a slash as a path and searches for one without, so "libx.so" is
    // refused here while "./libx.so" goes through.
    if (!allowPathLoad && !m_file.contains(u'/'))
        ThrowNotLoaded(m_file, u"loading from the library search path is switched off; name the library by its path");
    // RTLD_NOW resolves the library's undefined functions during the load, so an unresolved one
    // fails here and not at a later call.
    int flags = RTLD_NOW;
    flags |= (hints & TLibrary::ExportExternalSymbolsHint) ? RTLD_GLOBAL : RTLD_LOCAL;
    if (hints & TLibrary::PreventUnloadHint)
        flags |= RTLD_NODELETE;
    m_handle = ::dlopen(m_file.toUtf8().c_str(), flags);
    if (!m_handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char *reason = ::dlerror();
        ThrowNotLoaded(m_file, reason ? TString::fromUtf8(reason) : TString(u"unknown reason"));
    }
}

DllProxy::~DllProxy()
{
    if (m_handle)
        ::dlclose(m_handle);
}

void *DllProxy::LoadFunction(const char *name)
{
    ::dlerror();
    void *address = ::dlsym(m_handle, name);
    if (!address)
        return MissingFunction(name, 0);
    return address;
}

void *DllProxy::MissingFunction(const char *name, unsigned long error)
{
    TFormatString message(u"The library %1 has no function %2.");
    message.arg(m_file).arg(TString::fromUtf8(name));
    if (error != 0)
        message = TFormatString(u"The library %1 has no function %2 (error %3).")
                      .arg(m_file)
                      .arg(TString::fromUtf8(name))
                      .arg(static_cast<unsigned long long>(error));
    throw DataSourceException(message.str(), DataSourceExceptionTypes::kDriverNotFound);
}
