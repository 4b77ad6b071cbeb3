#pragma once
// Parameters of the height-map scan: the stereo pair, the scanning window,
// the search range, the tilt angle and the false-peak settings.
#include "platform/ParamDialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TStereoHMDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    explicit TStereoHMDlg(QWidget* parent = nullptr);

    void FormCreate();
    void UpdateAlphaLabel();
    void EnableDisableLoessPanel();

    QComboBox* ComboImageLeft = nullptr;
    QComboBox* ComboImageRight = nullptr;
    QLineEdit* Edit1 = nullptr; // window width
    QLineEdit* Edit2 = nullptr; // window height
    QLineEdit* Edit3 = nullptr; // scanning offset left
    QLineEdit* Edit4 = nullptr; // scanning offset right
    QLineEdit* Edit5 = nullptr; // tilt angle
    QLineEdit* EditResult = nullptr;
    QRadioButton* RadioButton1 = nullptr; // "Normal"
    QRadioButton* RadioButton2 = nullptr; // "Loess"
    QCheckBox* CheckBox2 = nullptr;       // discard "Left"
    QCheckBox* CheckBox1 = nullptr;       // discard "Right"
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* Edit7 = nullptr; // LOESS points N
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr; // alpha
    QLabel* Label13 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
};
