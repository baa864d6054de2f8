#include "fuzz/FuzzTarget.h"

#include "platform/cordoc/AutoTempFile.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"

using namespace VizoRuze;

// A downloaded definition never raises: whatever the document holds is read or reported as a parse
// error, and every question about it then answers.
COR_FUZZ_TARGET(definition_document)
{
    TempFileProperties properties;
    properties.extension = TString(u".cds");
    properties.folder = TPath(TString::fromUtf8(CorFuzz::ScratchFolder()));
    auto file = std::make_shared<AutoTempFile>(properties);
    CorFuzz::WriteScratchFile(file->GetPath().StdPath().filename().string(), data, size);

    DataSourceDefinition definition(TString(u"fuzz"), file, Time());
    definition.Load();
    const bool hasParseError = definition.HasParseError();
    const auto &connections = definition.GetConnections();
    CorFuzz::Check(!hasParseError || connections.empty(), "a definition with a parse error has connections");
    definition.IsFederated();
    definition.IsSingleConnection();
    definition.RequiresCredentials();
    definition.IsFileBased();
    definition.UsesWindowsAuthentication();
    definition.HasStoredCredentials();
    for (const auto &connection : connections)
        definition.IsMissingCredentials(connection->GetConnectionId());
}
