/*
 * Turns one constant row into a configuration class for a cube source, as TableConnectionConfig
 * does for relational ones. The constructor applies the row's starting attribute, and the
 * overrides answer from the row, going to the hierarchical base for the columns that may be left
 * unstated. The row is a reference template parameter, so each row makes a separate class.
 */
#pragma once

#include "connectors/infrastructure/CubeConfigRow.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/HierarchicalDSConnectionConfig.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <memory>
#include <vector>

namespace Connect {

// The label of a catalog or cube step as its row states it.
TString CubeStepPromptText(const CubeStepPrompt &prompt);

// The cube configuration class of one row of the configuration table: it answers what its row
// states, and writes a chosen connection option as the server. Each class lists its connection
// options itself.
template<const CubeConfigRow &row>
class TableCubeConnectionConfig : public SignInAnswers<row, HierarchicalDSConnectionConfig>
{
public:
    using CubeMetadataCategory = HierarchicalDSConnectionConfig::CubeMetadataCategory;

    TableCubeConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
        : SignInAnswers<row, HierarchicalDSConnectionConfig>(std::move(dataSource), std::move(infoProvider), name)
    {
        // Set for every cube row, where the relational class asks its row first.
        this->SetConnectionType(DSConnectionConfig::ConnectionTypeServer);
        // The attribute gets an explicit no at the start, and only for the rows that ask for it;
        // for other rows nothing is set here.
        if (row.startsUnpromptedForExtract)
            this->SetInitialConnectionAttribute(
                TString(CubeDenormConstants::attrConvertToExtractPrompted), TString(DataConnectionAttrs::valueNoAttr));
    }

    static constexpr const CubeConfigRow &Row() { return row; }

    TString GetConnectionClass() const override { return TString(row.connectionClass); }
    // Looked up without a test for 0, unlike the terminologies below, so a row has to state a
    // label.
    TString ConnectionTypeLabel() const override { return LookupTStr(row.label); }
    bool UserSpecifiedMeasuresDimension() const override
    {
        return row.userSpecifiedMeasuresDimension.Or(HierarchicalDSConnectionConfig::UserSpecifiedMeasuresDimension());
    }
    TString CatalogPrompt() const override { return CubeStepPromptText(row.catalogPrompt); }
    TString CatalogTerminology() const override
    {
        // 0 means the row has no term of its own, and only then is the base asked.
        return row.catalogTerminology != 0 ? LookupTStr(row.catalogTerminology)
                                           : HierarchicalDSConnectionConfig::CatalogTerminology();
    }
    TString CubePrompt() const override { return CubeStepPromptText(row.cubePrompt); }
    TString CubeTerminology() const override
    {
        return row.cubeTerminology != 0 ? LookupTStr(row.cubeTerminology)
                                        : HierarchicalDSConnectionConfig::CubeTerminology();
    }
    std::vector<CubeMetadataCategory> CubeMetadataCategories() const override
    {
        // The mark is kept apart from the count so that a row can state an empty list: stated with
        // a count of 0 returns no categories, while unstated returns the base's.
        if (!row.categoriesStated)
            return HierarchicalDSConnectionConfig::CubeMetadataCategories();
        std::vector<CubeMetadataCategory> categories;
        for (std::size_t categoryIndex = 0; categoryIndex < row.categoryCount; ++categoryIndex)
            categories.push_back(CubeMetadataCategory(row.categories[categoryIndex]));
        return categories;
    }
    // Whichever option was chosen, its value is the server.
    void ApplyConnectionOption(AttributeMap &attributes, const TString &, const TString &value) override
    {
        // Replaces a server already in the map and leaves the other attributes alone.
        attributes[DataConnectionAttrs::attrServer] = value;
    }
};

} // namespace Connect
