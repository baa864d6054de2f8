#pragma once

#include <QObject>

namespace VizoRuze {

// The data source list's model until it exists: an object the handler and the windows can hold.
class DataSourceListModel : public QObject
{
    Q_OBJECT

public:
    DataSourceListModel() = default;
};

} // namespace VizoRuze
