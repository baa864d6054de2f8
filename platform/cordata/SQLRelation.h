#pragma once

#include "platform/corsys/RefCntObject.h"

// A relation a SQL connection reads (a table, custom SQL, a join of them). The relation tree and
// its visitors are the query layer's; connections only hold and hand on the root.
class SQLRelation : public RefCntObject
{
public:
    ~SQLRelation() override = default;
};
