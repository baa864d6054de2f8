// The list has no writer: each site read must be, in order, an element of the reply's "sites"
// holding a string "uri" and "name", with those texts.
#include "fuzz/FuzzTarget.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/JsonHelper.h"
#include "sync/remote/Site.h"

#include <boost/json.hpp>

using namespace VizoRuze;

namespace {

// Returns false when the member is absent or not a string, and leaves out untouched then.
bool StringMember(const boost::json::object &object, const char *key, TString &out)
{
    const boost::json::value *value = object.if_contains(key);
    if (!value || !value->is_string())
        return false;
    // The explicit length keeps a NUL inside the JSON string from cutting the text short.
    out = TString::fromUtf8(std::string_view(value->get_string().data(), value->get_string().size()));
    return true;
}

} // namespace

COR_FUZZ_TARGET(site_list)
{
    const TString text = CorFuzz::Utf8Text(data, size);
    SiteCollection::Ptr list;
    try {
        list = SiteCollection::FromJson(text);
    } catch (const DataSyncException &) {
        // A refusal is an accepted outcome only as DataSyncException; another exception type
        // leaves the target uncaught.
        return;
    }
    CorFuzz::Check(list != nullptr, "a site list was read as no list");
    JsonHelper::Object object;
    CorFuzz::Check(JsonHelper::TryParseObject(text, object), "a site list was read from text that is no object");
    JsonHelper::Array elements;
    if (!JsonHelper::TryGetArray(object, TString(u"sites"), elements)) {
        CorFuzz::Check(list->GetSites().empty(), "sites were read from a reply without a \"sites\" array");
        return;
    }
    // Index of the site expected for the next complete element; it moves only on a match attempt,
    // not on a skipped element.
    size_t next = 0;
    for (const boost::json::value &element : elements) {
        CorFuzz::Check(element.is_object(), "a list with an element that is no object was read");
        TString uri;
        TString name;
        // With elements complete, nameless, complete, the second is skipped and the third is
        // compared with site 1.
        if (!StringMember(element.get_object(), "uri", uri) || !StringMember(element.get_object(), "name", name))
            continue;
        CorFuzz::Check(next < list->GetSites().size(), "a complete site of the reply is missing from the list");
        const Site::Ptr &site = list->GetSites()[next++];
        CorFuzz::Check(site && site->GetUri() == uri && site->GetName() == name, "a site was read with other texts");
    }
    // Catches surplus sites at the end: three sites for two complete elements leave next at 2.
    CorFuzz::Check(next == list->GetSites().size(), "the list holds sites the reply does not");
}
