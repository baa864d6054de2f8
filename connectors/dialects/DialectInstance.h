#pragma once

#include "platform/corcore/InitOnce.h"
#include "platform/cordata/GenericODBCDialect.h"

#include <boost/any.hpp>

#include <memory>
#include <tuple>

// The one process-wide instance of every dialect class, and of every ODBC-family properties record.
//
// A class keeps a slot (a null pointer until InitOnce fills it) and answers its Singleton from it:
//
//     const PostgreSQLDialect *PostgreSQLDialect::Singleton()
//     {
//         static void *slot = nullptr;
//         return DialectInstance::InitSingleton<PostgreSQLDialect>(&slot);
//     }
//
// The first call builds the dialect with the arguments given (a class name, a pair of flags: a
// class with one instance per set of arguments keeps a slot per set); every later call returns the
// same pointer whatever it passes. The dialect lives until the process ends and is never changed.
namespace DialectInstance {

// The slot's content: the dialect owned by a shared pointer inside the any.
template<typename Dialect, typename... Args>
boost::any *CreateInstance(void *context)
{
    const auto &arguments = *static_cast<const std::tuple<const Args &...> *>(context);
    std::shared_ptr<Dialect> instance =
        std::apply([](const Args &...values) { return std::shared_ptr<Dialect>(new Dialect(values...)); }, arguments);
    return new boost::any(std::move(instance));
}

// The dialect a slot's any holds; boost::bad_any_cast when it holds anything else (a slot filled
// by another class's creator).
template<typename Dialect>
void *ExtractInstance(boost::any *instance)
{
    return boost::any_cast<std::shared_ptr<Dialect> &>(*instance).get();
}

template<typename Dialect, typename... Args>
const Dialect *InitSingleton(void **slot, const Args &...arguments)
{
    const std::tuple<const Args &...> context(arguments...);
    InitOnce(slot, &CreateInstance<Dialect, Args...>, const_cast<std::tuple<const Args &...> *>(&context),
        &ExtractInstance<Dialect>);
    return static_cast<const Dialect *>(InitOnceLoad(slot));
}

// A class's properties record, built once by its BuildProperties (which starts from a record as
// constructed and sets the fields of its dialect):
//
//     const GenericODBC::DialectProperties &HiveDialect::GetProperties()
//     {
//         static void *slot = nullptr;
//         return DialectInstance::GetProperties(&slot, &HiveDialect::BuildProperties);
//     }
//
// A derived class whose record differs builds its own, from a record as constructed or from a copy
// of its parent's GetProperties; the parent's record stays as it was.
using BuildPropertiesFn = std::unique_ptr<GenericODBC::DialectProperties> (*)();

const GenericODBC::DialectProperties &GetProperties(void **slot, BuildPropertiesFn build);
// The one extractor of every properties slot; boost::bad_any_cast for an any that holds no record.
void *ExtractProperties(boost::any *record);

} // namespace DialectInstance
