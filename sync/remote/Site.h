#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"

#include <memory>
#include <vector>

namespace VizoRuze {

// One site of the user: the URI the REST paths and the login name it by, and its display name.
class Site
{
public:
    using Ptr = std::shared_ptr<Site>;

    Site(const TString &uri, const TString &name) : m_uri(uri), m_name(name) { }

    const TString &GetUri() const { return m_uri; }
    const TString &GetName() const { return m_name; }

    // "uri" and "name" are required strings (0, 112).
    static Ptr FromJson(const JsonHelper::Object &object);

private:
    TString m_uri;
    TString m_name;
};

// The sites of one reply of the service, in its order.
class SiteCollection
{
public:
    using Ptr = std::shared_ptr<SiteCollection>;

    // An empty pointer raises (0, 199).
    void Add(Site::Ptr site);
    const std::vector<Site::Ptr> &GetSites() const { return m_sites; }

    // Text that is no JSON object raises (0, 105); no "sites" array gives no sites; an element
    // without "uri" or "name" is skipped with a warning; an element that is no object raises
    // (0, 105) naming it.
    static Ptr FromJson(const TString &text);

private:
    std::vector<Site::Ptr> m_sites;
};

} // namespace VizoRuze
