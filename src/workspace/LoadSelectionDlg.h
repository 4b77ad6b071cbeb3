#pragma once
// The "Load Selection" dialog: the picture whose dark pixels become the
// selection, chosen among the open image and height-map windows.
#include "platform/ParamDialog.h"

class QComboBox;
class QFrame;
class QPushButton;

class TLoadSelectionDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    explicit TLoadSelectionDlg(QWidget* parent = nullptr);

    // Fills the chooser: the image windows, most recently focused first.
    void FormCreate();

    static constexpr int kHelpContext = 39;

    QFrame* Bevel1 = nullptr;
    QComboBox* ComboImages = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* Button1 = nullptr;
};
