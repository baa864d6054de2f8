/*
 * Holds the pointers through which the server-lost dialog reaches its widgets, layouts and
 * spacers, apart from the class header, which only declares the type.
 */
#pragma once

#include "tray/signin/DataSyncServerLostDialog.h"

class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QWidget;

// The server-lost dialog's form record, in creation order.
struct DataSyncServerLostDialog::Form
{
    QFrame *m_frame = nullptr;
    QGroupBox *m_overallGroupBox = nullptr;
    QWidget *layoutWidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_menu = nullptr;
    QGroupBox *m_contentBox = nullptr;
    QWidget *layoutWidget2 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QPushButton *m_warningIcon = nullptr;
    QLabel *m_cannotConnectLabel = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QWidget *layoutWidget3 = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QSpacerItem *horizontalSpacer_2 = nullptr;
    QLabel *m_checkConnectionLabel = nullptr;
    QLabel *m_tryAgainLabel = nullptr;
    QSpacerItem *horizontalSpacer_3 = nullptr;

    // Must run once before the pointers are used, as they start out null. The objects it creates
    // are owned by their Qt parents, not by this record.
    void setupUi(QDialog *dialog);
};
