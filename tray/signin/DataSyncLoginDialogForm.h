/*
 * Holds the pointers through which the sign-in dialog reaches its widgets, layouts and spacers.
 * The class header only declares the type, so code that reads the result of GetForm needs this
 * definition as well.
 */
#pragma once

#include "tray/signin/DataSyncLoginDialog.h"

class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// The sign-in dialog's form record, in creation order.
struct DataSyncLoginDialog::Form
{
    QFrame *m_frame = nullptr;
    QGroupBox *m_overallGroupBox = nullptr;
    QWidget *layoutWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *m_headerGroupBox = nullptr;
    QWidget *layoutWidget1 = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    QLabel *m_DialogTitle = nullptr;
    QSpacerItem *horizontalSpacer_4 = nullptr;
    QPushButton *m_menu = nullptr;
    QLabel *label = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *m_lblUsername = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QLineEdit *m_edtUsername = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *m_lblPassword = nullptr;
    QSpacerItem *horizontalSpacer_2 = nullptr;
    QLineEdit *m_edtPassword = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QLabel *m_learnMoreLink = nullptr;
    QSpacerItem *horizontalSpacer_3 = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QSpacerItem *horizontalSpacer_5 = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;

    // Fills in the pointers above, which are null until then, so it has to run before anything
    // reads them. The objects belong to their Qt parents under the dialog; destroying the record
    // deletes none of them.
    void setupUi(QDialog *dialog);
};
