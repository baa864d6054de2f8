#pragma once

#include "platform/cordata/GenericODBCDialect.h"

#include <memory>

namespace boost {
class any;
} // namespace boost

// The SQL of the Composite data virtualization server: the ODBC base with its own record, function
// table and date and timestamp literals (CAST of ISO text).
//
// The constructor leaves the table empty: the instance's creator fills it (InitDialect) before it
// hands the instance over, so no caller of Singleton ever sees a dialect without its rows.
class CompositeDialect : public GenericODBCDetectedDialect
{
public:
    class CompositeDataValueFormatter;
    // Called by the creator on the dialect it made, before its table is filled.
    using CreationHook = void (*)(const CompositeDialect &unfilled);

    CompositeDialect();

    static const CompositeDialect *Singleton();
    // The instance of a slot, built once and published filled; Singleton passes the class's own.
    static const CompositeDialect *InitSingleton(void **slot);
    static const GenericODBC::DialectProperties &GetProperties();
    static std::unique_ptr<GenericODBC::DialectProperties> BuildProperties();
    static void SetCreationHookForTesting(CreationHook hook);

    DataValueFormatter *MakeDataValueFormatter() const override;

protected:
    void DefineIndependentFunctions() override;

private:
    static boost::any *Create(void *context);
};

// A date as CAST('<date>' AS DATE), a timestamp as CAST('<timestamp>' AS TIMESTAMP), with its
// fraction of a second when it has one; every other value as the ODBC base writes it.
class CompositeDialect::CompositeDataValueFormatter : public GenericODBCDialect::GenericODBCDataValueFormatter
{
public:
    explicit CompositeDataValueFormatter(const CompositeDialect &dialect) : GenericODBCDataValueFormatter(dialect) { }

    void InspectDate(const DateTime &value) override;
    void InspectDatetime(const DateTime &value) override;
};
