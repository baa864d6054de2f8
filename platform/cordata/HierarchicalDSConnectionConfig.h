#pragma once

#include "platform/cordata/DSConnectionConfig.h"

#include <vector>

// The configuration of a cube connection (catalogs, cubes, connection options): the dialog offers
// the ways of reaching the cube server, then a catalog step and a cube step.
class HierarchicalDSConnectionConfig : public DSConnectionConfig
{
public:
    // One way of reaching the server, as the dialog shows it.
    struct ConnectionSpecificationOption
    {
        // How the dialog shows it (an edit field, a list, a path); the dialog reads the number.
        int kind = 0;
        // The option that stands for the current attributes.
        bool selected = false;
        TString label;
        TString value;
        // What a list offers to choose from.
        std::vector<TString> choices;
        // The name ApplyConnectionOption is given back.
        TString key;
    };
    // What the cube step lists of a cube, by the platform's numbers.
    enum CubeMetadataCategory : int {};

    HierarchicalDSConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~HierarchicalDSConnectionConfig() override;

    TString GetConnectionClass() const override = 0;

    // The cube dialog's questions, in the platform's order. Empty texts and lists leave the
    // dialog's own.
    // The user names the measures dimension himself.
    virtual bool UserSpecifiedMeasuresDimension() const { return false; }
    virtual TString CatalogPrompt() const = 0;
    virtual TString CatalogTerminology() const { return TString(); }
    virtual TString CubePrompt() const = 0;
    virtual TString CubeTerminology() const { return TString(); }
    virtual std::vector<CubeMetadataCategory> CubeMetadataCategories() const { return {}; }
    // Appends the ways of reaching the server for the attributes given.
    virtual void GetConnectionOptions(
        std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes) = 0;
    // Writes the option the user chose, with the value he gave, into the attributes.
    virtual void ApplyConnectionOption(AttributeMap &attributes, const TString &key, const TString &value) = 0;
};
