#pragma once

#include "platform/corsys/TString.h"
#include "tray/dialogs/DialogFrame.h"

#include <memory>
#include <utility>
#include <vector>

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;
class QWidget;

namespace VizoRuze {
class SiteCollection;
} // namespace VizoRuze

// Lets a user of several sites pick the one this client serves. Run with exec; after Accepted the
// chosen site's URI (empty for the user's default site) and name are read from it.
class DataSyncServerSitesDialog : public DialogFrame
{
    Q_OBJECT

public:
    using SiteList = std::vector<std::pair<TString, TString>>; // (URI, name)

    DataSyncServerSitesDialog(QWidget *parent, const SiteList &sites, const QString &preselectedName);
    DataSyncServerSitesDialog(
        QWidget *parent, const std::shared_ptr<VizoRuze::SiteCollection> &sites, const QString &preselectedName);
    ~DataSyncServerSitesDialog() override;

    int exec() override;

    const TString &GetSiteUri() const { return m_siteUri; }
    const TString &GetSiteName() const { return m_siteName; }
    QListWidget *GetSiteList() const;

public Q_SLOTS:
    void OnOk();
    void ItemPicked(QListWidgetItem *item);

private:
    struct Form;
    void Build(const SiteList &sites, const QString &preselectedName);

    std::unique_ptr<Form> m_ui;
    TString m_siteUri;
    TString m_siteName;
};
