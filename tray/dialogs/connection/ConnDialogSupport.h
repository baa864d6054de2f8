#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <memory>

class DataSourceConnActions;
class QDialog;
class QDialogButtonBox;
class QEvent;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMargins;
class QObject;
class QPushButton;
class QSize;
class QString;
class QVBoxLayout;
class QWidget;

namespace VizoRuze {
class DataConnectionID;
struct DataSourceItem;
class UserCredentials;
} // namespace VizoRuze

// What the connection dialogs and their pages share: texts, the engine-error rule, the test's
// outcome box, the elision and error-text rules and the test link that is a link only under the
// pointer.
namespace ConnDialogSupport {

inline constexpr uint32_t kDataSourceCaption = 1826413962;
inline constexpr uint32_t kDatabaseCaption = 1008953691;
inline constexpr uint32_t kUserNameCaption = 1353094826;
inline constexpr uint32_t kPasswordCaption = 1653785463;
inline constexpr uint32_t kTestLinkText = 114344633;
inline constexpr uint32_t kTestSucceededText = 597130566;
inline constexpr uint32_t kTestFailedText = 1723146068;
inline constexpr uint32_t kCloseHoverIcon = 273476992;
// The page heading's font number.
inline constexpr int kHeadingFont = 30;
// The tool tip of a fitted error text breaks into lines this wide.
inline constexpr int kErrorToolTipWidth = 350;
// The colour band behind an error text.
inline constexpr char kErrorBandStyle[] = "background-color:#FBD9BF;";
inline constexpr char kErrorLabelStyle[] =
    " padding: 1px; QToolTip { border: 1px solid #B2B2B2; background-color: white; color: black}";
inline constexpr char kBorderlessGroupBox[] = "QGroupBox { border: 0px solid #B2B2B2; }";

// What the credentials and edit-path forms, dialogs and pages alike, have above their own fields:
// the frame and overall box, the error band and the content box with its column.
struct FormHead
{
    QFrame *m_frame;
    QGroupBox *m_overallGroupBox;
    QGroupBox *m_statusGroup;
    QFrame *m_statusFrame;
    QVBoxLayout *verticalLayout;
    QLabel *m_errorString;
    QGroupBox *m_contentBox;
    QVBoxLayout *verticalLayout_2;
};

// The dialogs' head adds the header with title and close button.
struct DialogFormHead : FormHead
{
    QGroupBox *m_headerGroup;
    QHBoxLayout *horizontalLayout;
    QLabel *m_title;
    QPushButton *m_quitButton;
};

// The pages' head (one tab of the tabbed dialog) adds the overall column and the connection's
// heading.
struct PageFormHead : FormHead
{
    QVBoxLayout *verticalLayout_3;
    QLabel *m_lblConnDescription;
};

// The dialog of that size (modal, form font, named unless it has a name) with its frame, the header
// of that height, the error band below it with those margins and the content box of that height
// under the band. The content box's column and the band's inner sizes are the caller's.
void MakeDialogHead(QDialog *dialog, const char *objectName, const QSize &size, int headerHeight,
    const QMargins &bandMargins, int contentHeight, DialogFormHead &head);
// The page (form font, named unless it has a name, at least that wide) in its frame: one column of
// the error band (its items that far apart) and the content box, whose own column holds the
// connection's heading between its spacers. The boxes' sizes are the caller's.
void MakePageHead(QWidget *page, const char *objectName, int minimumWidth, int bandSpacing, PageFormHead &head);
// Closes the page's columns (the content box's ends in a stretch) and lays the page out at its
// size hint.
void LayOutPage(QWidget *page, const PageFormHead &head);
// The dialog's grey surround, white content, bordered frame and coloured error band.
void StyleDialogHead(const DialogFormHead &head);
// The error text in its band with the band's label style; false when there is none, and the caller
// folds the band away.
bool ShowErrorBand(QLabel *errorString, const TString &errorText);

// The connection a dialog edits: the first one of a federated definition with connections, else
// none (the data source as a whole).
VizoRuze::DataConnectionID FirstFederatedConnection(const VizoRuze::DataSourceItem *item);

// Form pieces the connection forms share. A layout with its object name, spacing and margins.
QVBoxLayout *MakeColumn(QWidget *parent, const char *objectName, int spacing, const QMargins &margins);
// A label with its object name.
QLabel *MakeNamedLabel(QWidget *parent, const char *objectName);
// The dialog header in its box: the title, then the flat 23 x 23 close button.
void MakeHeader(QWidget *header, QHBoxLayout *&layout, QLabel *&title, QPushButton *&quitButton);
// A page's frame: the page's own layout holds the outer frame, which holds the overall group box.
QGroupBox *MakePageFrame(QWidget *page, QFrame *&frame);
// The error band inside its group box: the styled frame with its layout and the word-wrapped,
// left-aligned error label.
void MakeStatusBand(
    QGroupBox *group, const QMargins &margins, int spacing, QFrame *&frame, QVBoxLayout *&layout, QLabel *&errorString);

// The logic exception "delegate cannot be NULL" naming the caller's file and line.
void RequireDelegate(const void *delegate, const char *sourceFile, int line);

// Runs an engine call. A web-response failure shows the service's text, any other engine failure
// the text of its category, in a critical box over the parent; then false. Other exceptions pass.
bool ReportEngineErrors(QWidget *parent, const std::function<void()> &call);
// A connection test under the wait cursor (held until its box is closed): the success or failure
// box, or the engine failure's box; the test's outcome, false after a failure. A failure shows the
// data source's words for refusing the test, which the actions give, under the failure's text.
bool RunConnectionTest(QWidget *parent, DataSourceConnActions &actions, const std::function<bool()> &test);

// The texts below are fitted to the box the widget shows text in, and fitted again whenever the
// widget is resized or restyled: its layout gives it the final size only when the window is laid
// out, a page once more in the tabbed dialog. An empty text changes nothing.
//
// Elided at the right, with the full text as tool tip when elided.
void ShowElided(QLabel *label, const QString &text);
// The lines the label's height holds, with the whole text as a wrapped tool tip when it did not
// fit.
void ShowErrorText(QLabel *label, const TString &text);
// How much taller the label must grow to hold the whole text in at most that many lines of its
// font; 0 when its maximum height holds them already.
int ErrorTextGrowth(QLabel *label, const TString &text, int maxLines);
// The path elided at the right and shown from its start, with the whole path as tool tip when
// elided.
void ShowElidedPath(QLineEdit *field, const TString &path);

// The box's standard buttons without the pictures a desktop theme gives them, so that they are
// drawn as the windows' own buttons are, whatever the style.
void DropThemeIcons(QDialogButtonBox *box);

// The test link: a plain text until the pointer is over it; the watcher filters its events.
void InstallTestLink(QLabel *label, QObject *watcher);
// The link's hover: the text as a link while the pointer is over it, plain again when it leaves.
void FollowTestLinkHover(QLabel *label, QEvent *event);

// The stored credentials into the fields, each only when it is not empty.
void FillCredentialFields(QLineEdit *userName, QLineEdit *password, const VizoRuze::UserCredentials *stored);
// New credentials from typed texts, moved into secure strings at once.
std::unique_ptr<VizoRuze::UserCredentials> TypedCredentials(const QString &userName, const QString &password);

} // namespace ConnDialogSupport
