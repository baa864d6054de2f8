/*
 * Lets the user pick one site from a list and keeps the chosen site's URI and name. Both
 * constructors bring their input into the same list of URI and name pairs and pass it to Build,
 * which creates the form, fills and sorts the list and selects an entry. The OK button and a
 * double click both end in ItemPicked, which stores the choice and accepts the dialog; Cancel
 * rejects it and stores nothing.
 */
#include "tray/signin/DataSyncServerSitesDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "sync/remote/Site.h"
#include "tray/dialogs/DialogStyles.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Ids for LookupTStr, which Build uses for the window title and the two labels above the list.
constexpr uint32_t kTitleText = 339078301;
constexpr uint32_t kDescriptionText = 472798486;
constexpr uint32_t kSelectText = 2118763633;

} // namespace

// The form record, in creation order.
struct DataSyncServerSitesDialog::Form
{
    QGroupBox *m_overallGroupBox = nullptr;
    QWidget *layoutWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *m_descLabel = nullptr;
    QLabel *m_selectLabel = nullptr;
    QListWidget *m_siteList = nullptr;
    QSpacerItem *spacer = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DataSyncServerSitesDialog"));
        dialog->resize(361, 301);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        dialog->setMinimumSize(361, 300);
        dialog->setFont(QFont(QStringLiteral("Segoe UI"), 9));
        dialog->setFocusPolicy(Qt::StrongFocus);
        dialog->setAutoFillBackground(true);
        dialog->setSizeGripEnabled(false);
        dialog->setModal(true);
        // Reaches one pixel beyond the 361 by 301 dialog at the left, right (-1 + 363 = 362) and
        // bottom (302), so the box's outermost line shows only at the top.
        m_overallGroupBox = MakeGroupBox(dialog, "m_overallGroupBox", QRect(-1, 0, 363, 302));
        layoutWidget = MakeLayoutWidget(m_overallGroupBox, "layoutWidget", QRect(10, 9, 341, 291));
        verticalLayout = new QVBoxLayout(layoutWidget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 7);
        m_descLabel = new QLabel(layoutWidget);
        m_descLabel->setObjectName(QStringLiteral("m_descLabel"));
        m_descLabel->setBaseSize(0, 50);
        m_descLabel->setWordWrap(true);
        m_descLabel->setIndent(0);
        verticalLayout->addWidget(m_descLabel);
        m_selectLabel = new QLabel(layoutWidget);
        m_selectLabel->setObjectName(QStringLiteral("m_selectLabel"));
        m_selectLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_selectLabel->setMinimumHeight(25);
        m_selectLabel->setMaximumHeight(25);
        m_selectLabel->setBaseSize(0, 25);
        verticalLayout->addWidget(m_selectLabel);
        m_siteList = new QListWidget(layoutWidget);
        m_siteList->setObjectName(QStringLiteral("m_siteList"));
        m_siteList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_siteList->setMinimumHeight(144);
        m_siteList->setFocusPolicy(Qt::StrongFocus);
        m_siteList->setSpacing(5);
        verticalLayout->addWidget(m_siteList);
        // If the label's text contains a shortcut letter, pressing it moves the focus to the list.
        m_selectLabel->setBuddy(m_siteList);
        spacer = new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::Fixed);
        verticalLayout->addItem(spacer);
        buttonBox = new QDialogButtonBox(layoutWidget);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        verticalLayout->addWidget(buttonBox);
        // Build replaces this title with the looked-up one.
        dialog->setWindowTitle(QStringLiteral("Corvane Online Sync Client"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

DataSyncServerSitesDialog::DataSyncServerSitesDialog(
    QWidget *parent, const SiteList &sites, const QString &preselectedName)
    : DialogFrame(parent, nullptr, Deactivation::Stays), m_ui(std::make_unique<Form>())
{
    Build(sites, preselectedName);
}

// Turns the collection into the pair list that Build reads: the URI first, the name second. A null
// collection gives an empty list, and the dialog then opens with nothing to pick. The entries
// themselves must not be null, as each is dereferenced.
DataSyncServerSitesDialog::DataSyncServerSitesDialog(
    QWidget *parent, const std::shared_ptr<VizoRuze::SiteCollection> &sites, const QString &preselectedName)
    : DialogFrame(parent, nullptr, Deactivation::Stays), m_ui(std::make_unique<Form>())
{
    SiteList list;
    if (sites) {
        for (const VizoRuze::Site::Ptr &site : sites->GetSites())
            list.emplace_back(site->GetUri(), site->GetName());
    }
    Build(list, preselectedName);
}

DataSyncServerSitesDialog::~DataSyncServerSitesDialog() = default;

QListWidget *DataSyncServerSitesDialog::GetSiteList() const
{
    return m_ui->m_siteList;
}

// For the sites Main without a URI, Zeta and Alpha, the list reads Main, Alpha, Zeta. If Zeta is
// the preselected name it is selected; with an empty or unknown name, Main is. The comparison is
// exact, including case, and the first of several equal names wins.
void DataSyncServerSitesDialog::Build(const SiteList &sites, const QString &preselectedName)
{
    m_ui->setupUi(this);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &DataSyncServerSitesDialog::OnOk);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->m_siteList, &QListWidget::itemDoubleClicked, this, &DataSyncServerSitesDialog::ItemPicked);

    setWindowTitle(LookupTStr(kTitleText).toQString());
    m_ui->m_descLabel->setText(LookupTStr(kDescriptionText).toQString());
    m_ui->m_selectLabel->setText(LookupTStr(kSelectText).toQString());
    // The sites dialog keeps the base flags: a normal dialog with a title bar and a close button.
    setStyleSheet(QLatin1String(DialogStyles::kWhiteDialog));
    m_ui->m_siteList->setStyleSheet(QLatin1String(DialogStyles::kLinkPlain));
    m_ui->m_descLabel->setStyleSheet(QLatin1String(DialogStyles::kTextPlain));
    m_ui->m_selectLabel->setStyleSheet(QLatin1String(DialogStyles::kTextPlain));
    m_ui->m_overallGroupBox->setStyleSheet(QLatin1String(DialogStyles::kWhiteBorderedGroupBox));

    // Only the first site without a URI is the default site; it heads the list whatever its name.
    QString defaultSiteName;
    bool found = false;
    for (std::size_t index = 0; index < sites.size(); ++index) {
        const QString uri = sites[index].first.toQString();
        const QString name = sites[index].second.toQString();
        // Sets the default site aside until the others are sorted. A further site without a URI no
        // longer meets the condition and is listed like the rest.
        if (uri.isEmpty() && defaultSiteName.isEmpty()) {
            defaultSiteName = name;
            continue;
        }
        auto *item = new QListWidgetItem(name);
        // The list shows only the name; the URI travels with the item, so sorting cannot separate
        // the two.
        item->setData(Qt::UserRole, uri);
        m_ui->m_siteList->addItem(item);
        // Only provisional: a matching name, the default site or the first row after sorting takes
        // its place.
        if (index == 0) {
            item->setSelected(true);
            m_ui->m_siteList->setCurrentItem(item);
        }
        if (!found && !preselectedName.isEmpty() && name == preselectedName) {
            item->setSelected(true);
            m_ui->m_siteList->setCurrentItem(item);
            found = true;
        }
    }
    // Sorts once, before the default site goes in; sorted along with the others, it would land
    // wherever its name falls. A selected item stays selected when it moves.
    m_ui->m_siteList->sortItems(Qt::AscendingOrder);
    if (!defaultSiteName.isEmpty()) {
        // Gets no URI in its data, so ItemPicked reads an empty string for it, and that is how the
        // default site is reported.
        auto *item = new QListWidgetItem(defaultSiteName);
        m_ui->m_siteList->insertItem(0, item);
        if (!found) {
            m_ui->m_siteList->setCurrentItem(item);
            item->setSelected(true);
        }
    } else if (!found && m_ui->m_siteList->count() > 0) {
        m_ui->m_siteList->setCurrentRow(0);
        m_ui->m_siteList->item(0)->setSelected(true);
    }
}

int DataSyncServerSitesDialog::exec()
{
    // Pins the present size before the base class shows the dialog and runs its loop, so the user
    // cannot resize it.
    setFixedSize(size());
    setSizeGripEnabled(false);
    return DialogFrame::exec();
}

void DataSyncServerSitesDialog::OnOk()
{
    // With an empty list there is no current item; ItemPicked ignores the null and the dialog
    // stays open until it is cancelled.
    ItemPicked(m_ui->m_siteList->currentItem());
}

void DataSyncServerSitesDialog::ItemPicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // Both values are stored before accept(), because that call emits accepted and ends exec(),
    // after which the caller may read them.
    m_siteUri = TString::fromQString(item->data(Qt::UserRole).toString());
    m_siteName = TString::fromQString(item->text());
    accept();
}
