#pragma once

#include "platform/cordata/BaseDialect.h"

// The dialect of the connectors over OData services (SharePoint Lists, Google Analytics): the base
// SQL dialect under the OData class; nothing here shapes it further. One per process.
class ODataDialect : public SQLDialect
{
public:
    static const ODataDialect *Singleton();

private:
    ODataDialect();
};
