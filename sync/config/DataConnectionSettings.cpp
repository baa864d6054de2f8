/*
 * Ties a data source connection to the user's local file, moves the pair to and from JSON and puts
 * such records in order. The JSON form is flat: the connection's name and caption stand beside the
 * path. The order looks at the path last, once name and caption are equal.
 */
#include "sync/config/DataConnectionSettings.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kConnectionKey(u"connection");
const TString kCaptionKey(u"caption");
const TString kConnectionFilePathKey(u"connectionFilePath");

} // namespace

int ComparePaths(const TPath &left, const TPath &right)
{
    // Built on the path's own less-than alone; two paths are equal when neither sorts before the
    // other.
    if (left < right)
        return -1;
    if (right < left)
        return 1;
    return 0;
}

DataConnectionSettings::DataConnectionSettings(const DataConnectionID &connection, const TPath &connectionFilePath)
    : m_connection(connection), m_connectionFilePath(connectionFilePath)
{ }

DataConnectionSettings::~DataConnectionSettings() = default;

std::shared_ptr<DataConnectionSettings> DataConnectionSettings::FromJson(const JsonHelper::Object &object)
{
    auto settings = std::make_shared<DataConnectionSettings>();
    TString name;
    TString caption;
    // A name without a caption is dropped and the connection stays empty, but the path below is
    // still read.
    if (JsonHelper::TryGetString(object, kConnectionKey, name) &&
        JsonHelper::TryGetString(object, kCaptionKey, caption))
        settings->m_connection = DataConnectionID(name, caption);
    TString path;
    if (JsonHelper::TryGetString(object, kConnectionFilePathKey, path))
        settings->m_connectionFilePath = TPath(path);
    return settings;
}

JsonHelper::Object DataConnectionSettings::ToJson() const
{
    JsonHelper::Object object;
    JsonHelper::AddString(object, kConnectionKey, m_connection.GetName());
    JsonHelper::AddString(object, kCaptionKey, m_connection.GetCaption());
    JsonHelper::AddString(object, kConnectionFilePathKey, m_connectionFilePath.String());
    return object;
}

int DataConnectionSettings::Compare(const DataConnectionSettings &other) const
{
    // A non-zero result decides at once. The caption counts here, unlike in the equality of
    // DataConnectionID, so two records with equal connections can still compare as different.
    if (const int byName = CompareInverted(m_connection.GetName(), other.m_connection.GetName()))
        return byName;
    if (const int byCaption = CompareInverted(m_connection.GetCaption(), other.m_connection.GetCaption()))
        return byCaption;
    // This last step has the usual sign, not the inverted one of the steps above, so swapping the
    // two kinds of comparison would change the order.
    return ComparePaths(m_connectionFilePath, other.m_connectionFilePath);
}

} // namespace VizoRuze
