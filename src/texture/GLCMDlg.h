#pragma once
// Parameters of the texture analysis: the picture, the step and its
// direction, the reference rectangle and the features to compute.
#include "platform/ParamDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TGLCMDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    explicit TGLCMDlg(QWidget* parent = nullptr);

    void FormCreate();
    // The direction in degrees of the chosen entry; -1 when the text typed
    // over the box names none of the four.
    int ChosenDirection() const;

    QComboBox* ComboImages = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit2 = nullptr; // step
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox2 = nullptr; // direction
    QLabel* Label7 = nullptr;
    QLineEdit* Edit4 = nullptr; // width
    QLabel* Label8 = nullptr;
    QLineEdit* Edit5 = nullptr; // height
    QCheckBox* CheckBox1 = nullptr; // entropy
    QCheckBox* CheckBox4 = nullptr; // angular second moment
    QCheckBox* CheckBox2 = nullptr; // contrast
    QCheckBox* CheckBox3 = nullptr; // correlation
    QCheckBox* CheckBox5 = nullptr; // inverse difference moment
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* Button1 = nullptr; // Help
};
