/*
 * Supplies the default collation step, which ignores the collation and returns the expression
 * unchanged, null included.
 */
#include "platform/cordata/IDataConnectionModel.h"

#include "platform/corquery/QueryExpression.h"

RefCntPtr<const QueryExpression> IDataConnectionModel::CollateQueryExpr(
    RefCntPtr<const QueryExpression> expression, const Collation &) const
{
    return expression;
}
