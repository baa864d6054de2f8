/*
 * Builds the shared OData dialect on first use, handing the base SQLDialect its class value and
 * version number.
 */
#include "platform/cordata/ODataDialect.h"

#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/ConnectorConstants.h"

const ODataDialect *ODataDialect::Singleton()
{
    static const ODataDialect dialect;
    return &dialect;
}

ODataDialect::ODataDialect()
    : SQLDialect(TString(ODataConstants::valueClassAttr), VersionNumber(XMLTokens::versionCommon))
{ }
