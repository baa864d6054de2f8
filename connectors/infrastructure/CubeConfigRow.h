#pragma once

#include "connectors/infrastructure/SignInColumns.h"
#include "connectors/infrastructure/TableColumns.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace Connect {

// The label of a catalog or cube step: a text of the string table, or with a step number the
// numbered form (text 203249634: the number, then the text).
struct CubeStepPrompt
{
    std::uint32_t stringId = 0;
    int step = 0;
};

// One cube configuration class's row of the configuration table: its class, its display name,
// its sign-in and the texts of its catalog and cube steps. A column left out keeps the platform's
// cube base's answer; an answer worked out on each call is no column (the class overrides it).
struct CubeConfigRow : SignInColumns<CubeConfigRow>
{
    static constexpr std::size_t kMaxCategories = 2;

    const char16_t *connectionClass = nullptr;
    // The ConnectionTypeLabel answer.
    std::uint32_t label = 0;
    impl::Stated<bool> userSpecifiedMeasuresDimension;
    CubeStepPrompt catalogPrompt;
    CubeStepPrompt cubePrompt;
    std::uint32_t catalogTerminology = 0;
    std::uint32_t cubeTerminology = 0;
    bool categoriesStated = false;
    std::array<int, kMaxCategories> categories{};
    std::size_t categoryCount = 0;
    // A new connection starts as not yet asked whether to make an extract of the cube.
    bool startsUnpromptedForExtract = false;

    constexpr CubeConfigRow() = default;
    constexpr explicit CubeConfigRow(const char16_t *className) : connectionClass(className) { }

    constexpr CubeConfigRow Label(std::uint32_t stringId) const
    {
        return impl::WithColumn<&CubeConfigRow::label>(*this, stringId);
    }
    constexpr CubeConfigRow UserSpecifiedMeasuresDimension(bool specified) const
    {
        return impl::WithColumn<&CubeConfigRow::userSpecifiedMeasuresDimension>(*this, impl::State(specified));
    }
    constexpr CubeConfigRow CatalogPrompt(std::uint32_t stringId, int step = 0) const
    {
        return impl::WithColumn<&CubeConfigRow::catalogPrompt>(*this, CubeStepPrompt{stringId, step});
    }
    constexpr CubeConfigRow CubePrompt(std::uint32_t stringId, int step = 0) const
    {
        return impl::WithColumn<&CubeConfigRow::cubePrompt>(*this, CubeStepPrompt{stringId, step});
    }
    constexpr CubeConfigRow CatalogTerminology(std::uint32_t stringId) const
    {
        return impl::WithColumn<&CubeConfigRow::catalogTerminology>(*this, stringId);
    }
    constexpr CubeConfigRow CubeTerminology(std::uint32_t stringId) const
    {
        return impl::WithColumn<&CubeConfigRow::cubeTerminology>(*this, stringId);
    }
    constexpr CubeConfigRow CubeMetadataCategories(std::initializer_list<int> categoryNumbers) const
    {
        CubeConfigRow row = *this;
        row.categoriesStated = true;
        for (int category : categoryNumbers)
            row.categories[row.categoryCount++] = category;
        return row;
    }
    constexpr CubeConfigRow StartsUnpromptedForExtract() const
    {
        return impl::WithColumn<&CubeConfigRow::startsUnpromptedForExtract>(*this, true);
    }
};

} // namespace Connect
