#include "dataserver/layered/SQLLayeredConnection.h"

#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

namespace {

const TString *FindLayeredAttribute(const AttributeMap &attributes, const char16_t *name)
{
    const auto found = attributes.find(TString(name));
    return found == attributes.end() ? nullptr : &found->second;
}

} // namespace

bool SQLLayeredConnection::IsFileChannel(const AttributeMap &attributes)
{
    const TString *channel = FindLayeredAttribute(attributes, SQLLayeredConstants::attrChannel);
    return channel && *channel == SQLLayeredConstants::channelFile;
}

bool SQLLayeredConnection::UsesLocalDataServer(const AttributeMap &attributes)
{
    if (const TString *channel = FindLayeredAttribute(attributes, SQLLayeredConstants::attrChannel)) {
        if (*channel == SQLLayeredConstants::channelFile || *channel == SQLLayeredConstants::channelHTTP ||
            *channel == SQLLayeredConstants::channelHTTPS)
            return false;
    }
    const TString *local = FindLayeredAttribute(attributes, SQLLayeredConstants::attrLocalDataServer);
    return local && *local == XMLTokens::valueTrue;
}
