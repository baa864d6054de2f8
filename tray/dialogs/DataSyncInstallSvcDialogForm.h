/*
 * Holds the pointers to the dialog's widgets, layouts and spacers, apart from the public header,
 * which only declares the type. The pointers are null until setupUi has run. They own nothing:
 * Qt's parent widgets and layouts delete the objects.
 */
#pragma once

#include "tray/dialogs/DataSyncInstallSvcDialog.h"

// Forward declarations are enough because only pointers are kept; code that uses the widgets
// includes their headers itself.
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpacerItem;
class QVBoxLayout;

// The install-service dialog's form record, in creation order.
struct DataSyncInstallSvcDialog::Form
{
    QFrame *m_frame = nullptr;
    QGroupBox *m_overallGroupBox = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QSpacerItem *verticalSpacer = nullptr;
    QLabel *m_corvaneLogo = nullptr;
    QSpacerItem *verticalSpacer_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QLabel *m_DialogTitle = nullptr;
    QSpacerItem *horizontalSpacer_2 = nullptr;
    QSpacerItem *verticalSpacer_3 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QSpacerItem *horizontalSpacer_3 = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLineEdit *m_edtUsername = nullptr;
    QLineEdit *m_edtPassword = nullptr;
    QSpacerItem *horizontalSpacer_4 = nullptr;
    QSpacerItem *verticalSpacer_4 = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QSpacerItem *verticalSpacer_5 = nullptr;
    QLabel *m_footerText = nullptr;

    void setupUi(QDialog *dialog);
};
