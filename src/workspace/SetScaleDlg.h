#pragma once
// The "Set Scale" dialog: the length of the last line drawn with the line
// tool, the real length it stands for and the unit; the scale in pixels per
// unit shows while the user types.
#include "platform/ParamDialog.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TSetScaleDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    explicit TSetScaleDlg(QWidget* parent = nullptr);

    // Fills the distance in pixels from the main window's line length.
    void FormCreate();
    // The scale from the two distances and the label that shows it; a known
    // distance that reads 0 leaves both as they were.
    void UpdateScaleLabel();

    // Decimal digits; a typed text stops at 6 characters.
    static constexpr int kEditLimit = 7;
    static constexpr int kHelpContext = 31;

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* Button1 = nullptr;

    // The scale last computed; 0 until a known distance other than 0.
    double scale = 0.0;
};
