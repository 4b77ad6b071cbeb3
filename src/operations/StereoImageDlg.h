#pragma once
// The anaglyph's dialog: the left and right pictures of the pair, chosen
// among the open image windows, and the title of the new window.
#include "platform/ParamDialog.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TStereoImageDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    explicit TStereoImageDlg(QWidget* parent = nullptr);

    // Fills both choosers in one pass over the open image windows.
    void FormCreate();

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComboImageLeft = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboImageRight = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* EditResult = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* Button3 = nullptr;
};
