#pragma once

#include "platform/corsys/TString.h"

#include <map>
#include <memory>

class QWidget;

namespace VizoRuze {
class UserCredentials;
} // namespace VizoRuze

// The credentials of a data source's connections by connection name, owned by the map; what a
// multi-connection data source is tested with.
using ConnectionCredentialsMap = std::map<TString, std::unique_ptr<VizoRuze::UserCredentials>>;

// One page of the tabbed connection dialog: the dialog saves, tests and collects credentials only
// through this, whatever the page edits.
class IDataSourceConnWidget
{
public:
    virtual ~IDataSourceConnWidget() = default;

    virtual QWidget *AsQWidget() = 0;
    // True when the page stored a change; a page with nothing to store answers true.
    virtual bool ApplyChanges() = 0;
    virtual bool TestConnection(const ConnectionCredentialsMap &credentials) = 0;
    virtual bool CanTestConnection() = 0;
    // The credentials the page stands for; only asked of a page that provides credentials.
    virtual std::unique_ptr<VizoRuze::UserCredentials> GetTypedCredentials() = 0;
    virtual bool ProvidesCredentials() = 0;
};
