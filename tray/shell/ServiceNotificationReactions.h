#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"

#include <cstdint>
#include <memory>

namespace VizoRuze {

class ClientAdmin;
class DataSourceCollection;
class IDataSourceHandler;

// What the reaction to one message of the sync service acts on.
struct ServiceNotificationContext
{
    const JsonHelper::Object &message;
    // "ipc-dataSourceUri", empty when absent.
    const TString &uri;
    // The code's required member, when its row names one.
    int32_t requiredValue;
    ClientAdmin &hub;
    // The local engine's data source handler; may be null.
    IDataSourceHandler *handler;
    // The list the service sent last.
    std::shared_ptr<DataSourceCollection> &dataSources;
};

// One notification code of the service pipe: the integer member it requires (none when null) and
// what it does in the tray, as the hub's signal and task state of the same event in this process.
struct ServiceNotificationReaction
{
    int32_t code;
    const char16_t *requiredKey;
    void (*react)(ServiceNotificationContext &context);
};

// The row of a code from 2 to 14; null for any other code (1, the handshake's answer, included).
const ServiceNotificationReaction *FindServiceNotificationReaction(int32_t code);

// The code, data source and required value of one message of the service (a JSON object); false for
// a message without a code of the table or without the member its row requires.
bool ReadServiceNotification(const JsonHelper::Object &message, int32_t &code, TString &uri, int32_t &requiredValue);

// The reaction of a code of the table on the process's hub; before the hub exists it changes nothing.
// A reaction that fails is logged and leaves the rest as it was.
void ReactToServiceNotification(int32_t code, const JsonHelper::Object &message, const TString &uri,
    int32_t requiredValue, IDataSourceHandler *handler, std::shared_ptr<DataSourceCollection> &dataSources);

// One message of the service, read and reacted to as its code's row says.
void DispatchServiceNotification(
    const JsonHelper::Object &message, IDataSourceHandler *handler, std::shared_ptr<DataSourceCollection> &dataSources);

} // namespace VizoRuze
