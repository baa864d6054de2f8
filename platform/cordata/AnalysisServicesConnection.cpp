/*
 * Refuses the question of the cube's last update with an exception naming the connection's class,
 * and clones connections by copy construction.
 */
#include "platform/cordata/AnalysisServicesConnection.h"

#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

DateTime AnalysisServicesConnection::GetServerLastUpdate() const
{
    throw DataSourceException(
        TFormatString(u"The last update of the cube of class %1 cannot be asked: OLE DB for OLAP is not available.")
            .arg(GetClass()),
        DataSourceExceptionTypes::kUnsupportedOperation);
}

RefCntPtr<DataConnection> AnalysisServicesConnection::CloneImpl() const
{
    // A derived class must override this, or its clone is a plain AnalysisServicesConnection.
    return new AnalysisServicesConnection(*this);
}
