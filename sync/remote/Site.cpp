/*
 * Turns the service's JSON site list into Site objects. SiteCollection::FromJson walks the "sites"
 * array, has Site::FromJson read each element and stores the result through Add, keeping the order
 * of the reply.
 */
#include "sync/remote/Site.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kSitesKey(u"sites");

} // namespace

Site::Ptr Site::FromJson(const JsonHelper::Object &object)
{
    const TString uri = JsonHelper::GetString(object, TString(u"uri"));
    const TString name = JsonHelper::GetString(object, TString(u"name"));
    return std::make_shared<Site>(uri, name);
}

void SiteCollection::Add(Site::Ptr site)
{
    if (!site)
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, 199);
    m_sites.push_back(std::move(site));
}

SiteCollection::Ptr SiteCollection::FromJson(const TString &text)
{
    auto collection = std::make_shared<SiteCollection>();
    JsonHelper::Object object;
    // The error argument is made from a label and the text's length, not from the reply itself.
    JsonHelper::ParseObject(text, object, JsonHelper::RedactedArgument(TString(u"site list"), text.size()));
    JsonHelper::Array sites;
    if (!JsonHelper::TryGetArray(object, kSitesKey, sites))
        return collection;
    for (const boost::json::value &element : sites) {
        // This check stands outside the try block, so its exception ends the whole read, whereas a
        // missing "uri" or "name" costs only the one site.
        if (!element.is_object())
            JsonHelper::ThrowUnreadableValue(kSitesKey, TString::fromUtf8(boost::json::serialize(element)));
        try {
            collection->Add(Site::FromJson(element.get_object()));
        } catch (const DataSyncException &exception) {
            Logger::LogWarning(TString(u"A site of the service's list was skipped: ") + exception.GetMessage());
        }
    }
    return collection;
}

} // namespace VizoRuze
