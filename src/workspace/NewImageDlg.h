#pragma once
// The "New Image" dialog: the width and height of a new picture.
#include "platform/ParamDialog.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TNewImageDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    explicit TNewImageDlg(QWidget* parent = nullptr);

    // Digits only; a typed text stops at 4 characters.
    static constexpr int kEditLimit = 5;

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
