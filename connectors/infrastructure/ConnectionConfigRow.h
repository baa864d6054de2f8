#pragma once

#include "connectors/infrastructure/SignInColumns.h"
#include "connectors/infrastructure/TableColumns.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace Connect {

// The dialog answers a configuration row may state, each a constant truth value.
enum class ConfigAnswer : std::size_t {
    DatabaseNameOptional,
    ShowServerPrompt,
    ShowPortPrompt,
    ShowDBNamePrompt,
    ShowDBBrowseButton,
    ShowServicePrompt,
    ServiceNameOptional,
    ShowDBWHNamePrompt,
    ShowConnectionPrompt,
    ShowUncommittedDataCheckbox,
    ShowSSLCheckbox,
    ShowImportSSLCertLabel,
    SSLRequiresCertificate,
    ShouldEnumerateDatabases,
    IsSchemaOptional,
    HasSchemas,
    HasPreConnectDatabase,
    AllowCustomDatabase,
    AllowCustomSchema,
    Count
};

// The structure flags a constructor sets after the base's (RelationalDSConnectionConfig::SetHas...).
enum class ConfigStructure { Databases, Schemas, PreConnectDatabase, Warehouses, StandardConnections, Tables };

struct ConfigStructureCall
{
    ConfigStructure flag = ConfigStructure::Databases;
    bool value = false;
};

struct ConfigAnswerValue
{
    ConfigAnswer answer = ConfigAnswer::Count;
    bool value = false;
};

// A JoinDescription property answered with a text of the string table.
struct ConfigPropertyText
{
    const char16_t *property = nullptr;
    std::uint32_t stringId = 0;
};

// One configuration class's row of the configuration table: its class, what its constructor sets,
// and every constant answer in which it departs from its base (the platform's relational base, or a
// family's shared base). A column left out keeps the base's answer; a string id of 0 is no text of
// the row's. An answer that must be worked out on each call is no column: the class overrides that
// operation itself.
struct ConnectionConfigRow : SignInColumns<ConnectionConfigRow>
{
    static constexpr std::size_t kMaxStructureCalls = 6;
    static constexpr std::size_t kMaxProperties = 6;

    const char16_t *connectionClass = nullptr;
    // False for a class on a family base that sets the type itself.
    bool setsConnectionType = true;
    std::array<ConfigStructureCall, kMaxStructureCalls> structure{};
    std::size_t structureCount = 0;
    const char16_t *removableFailedAttribute = nullptr;
    impl::Stated<const char16_t *> defaultPort;
    impl::Stated<const char16_t *> defaultServerName;
    std::array<impl::Stated<bool>, static_cast<std::size_t>(ConfigAnswer::Count)> answers{};
    std::uint32_t serverPrompt = 0;
    std::uint32_t dbNamePrompt = 0;
    std::uint32_t servicePrompt = 0;
    std::uint32_t dbwhNamePrompt = 0;
    std::uint32_t standardConnectionPlaceholder = 0;
    // The ConnectionTypeLabel property: the connector's display name.
    std::uint32_t label = 0;
    // The ConnectionTypeLabel operation, for a class whose dialog asks it directly.
    std::uint32_t typeLabel = 0;
    impl::Stated<bool> crossDatabaseJoin;
    std::array<ConfigPropertyText, kMaxProperties> properties{};
    std::size_t propertyCount = 0;

    constexpr ConnectionConfigRow() = default;
    constexpr explicit ConnectionConfigRow(const char16_t *className) : connectionClass(className) { }

    constexpr const impl::Stated<bool> &Answer(ConfigAnswer answer) const
    {
        return answers[static_cast<std::size_t>(answer)];
    }

    // The base sets the connection type already.
    constexpr ConnectionConfigRow KeepsBaseType() const
    {
        return impl::WithColumn<&ConnectionConfigRow::setsConnectionType>(*this, false);
    }
    // The flag calls in the order the constructor makes them.
    constexpr ConnectionConfigRow Structure(std::initializer_list<ConfigStructureCall> calls) const
    {
        ConnectionConfigRow row = *this;
        for (const ConfigStructureCall &call : calls)
            row.structure[row.structureCount++] = call;
        return row;
    }
    constexpr ConnectionConfigRow RemovableFailedAttribute(const char16_t *key) const
    {
        return impl::WithColumn<&ConnectionConfigRow::removableFailedAttribute>(*this, key);
    }
    constexpr ConnectionConfigRow Port(const char16_t *port) const
    {
        return impl::WithColumn<&ConnectionConfigRow::defaultPort>(*this, impl::State(port));
    }
    constexpr ConnectionConfigRow DefaultServerName(const char16_t *server) const
    {
        return impl::WithColumn<&ConnectionConfigRow::defaultServerName>(*this, impl::State(server));
    }
    constexpr ConnectionConfigRow Answers(std::initializer_list<ConfigAnswerValue> values) const
    {
        ConnectionConfigRow row = *this;
        for (const ConfigAnswerValue &value : values)
            row.answers[static_cast<std::size_t>(value.answer)] = impl::State(value.value);
        return row;
    }
    constexpr ConnectionConfigRow ServerPrompt(std::uint32_t stringId) const
    {
        return impl::WithColumn<&ConnectionConfigRow::serverPrompt>(*this, stringId);
    }
    constexpr ConnectionConfigRow DBNamePrompt(std::uint32_t stringId) const
    {
        return impl::WithColumn<&ConnectionConfigRow::dbNamePrompt>(*this, stringId);
    }
    constexpr ConnectionConfigRow ServicePrompt(std::uint32_t stringId) const
    {
        return impl::WithColumn<&ConnectionConfigRow::servicePrompt>(*this, stringId);
    }
    constexpr ConnectionConfigRow DBWHNamePrompt(std::uint32_t stringId) const
    {
        return impl::WithColumn<&ConnectionConfigRow::dbwhNamePrompt>(*this, stringId);
    }
    constexpr ConnectionConfigRow StandardConnectionPlaceholder(std::uint32_t stringId) const
    {
        return impl::WithColumn<&ConnectionConfigRow::standardConnectionPlaceholder>(*this, stringId);
    }
    constexpr ConnectionConfigRow Label(std::uint32_t stringId) const
    {
        return impl::WithColumn<&ConnectionConfigRow::label>(*this, stringId);
    }
    constexpr ConnectionConfigRow TypeLabel(std::uint32_t stringId) const
    {
        return impl::WithColumn<&ConnectionConfigRow::typeLabel>(*this, stringId);
    }
    constexpr ConnectionConfigRow CrossDatabaseJoin(bool allowed) const
    {
        return impl::WithColumn<&ConnectionConfigRow::crossDatabaseJoin>(*this, impl::State(allowed));
    }
    constexpr ConnectionConfigRow Properties(std::initializer_list<ConfigPropertyText> texts) const
    {
        ConnectionConfigRow row = *this;
        for (const ConfigPropertyText &text : texts)
            row.properties[row.propertyCount++] = text;
        return row;
    }
};

} // namespace Connect
