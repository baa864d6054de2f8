#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>

// The platform's collation names for the collation names a SQL Server reports
// ("SQL_Latin1_General_CP1_CI_AS", "Japanese_XJIS_140_CI_AS", "Latin1_General_BIN2"). One object per
// process, reached through GetInstance; a test may install its own, which is used from then on.
class SQLServerCollations
{
public:
    SQLServerCollations();
    virtual ~SQLServerCollations();
    SQLServerCollations(const SQLServerCollations &) = delete;
    SQLServerCollations &operator=(const SQLServerCollations &) = delete;

    // The installed test instance when there is one, else the process's own, created on the first
    // call whatever the number of threads that make it at once.
    static SQLServerCollations &GetInstance();
    // From then on GetInstance answers this object (null: the process's own again). The caller
    // keeps it alive while it is installed.
    static void SetTestInstance(SQLServerCollations *instance);
    // How many objects of the class were ever constructed.
    static size_t ConstructedCount();

    // The language's locale name, with the strength its options compare with ("_S1" case and
    // accent insensitive, "_S2" case insensitive, none when case sensitive); "binary" for the binary
    // sorts; "unknown" for a name whose language the table lacks.
    virtual TString TranslateCollationName(const TString &name) const;
};
