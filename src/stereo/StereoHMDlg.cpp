/*
 * Builds the height-map parameter dialog. The left column holds the stereo pair choosers and the
 * scan window edits. The right column holds the false-peak method and edge discards above the
 * Loess settings, followed by the Ok, Cancel and Help buttons. Edits of the offsets and of N
 * recompute the alpha shown in Label12, and the two method buttons switch the Loess panel on or
 * off. The image choosers are filled from the main form's child windows as the constructor's last
 * step, once every control exists.
 */
#include "stereo/StereoHMDlg.h"

#include "app/MainForm.h"
#include "platform/Guard.h"
#include "platform/ImageChooser.h"
#include "platform/NumericEditFilter.h"
#include "platform/core/Convert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TStereoHMDlg::TStereoHMDlg(QWidget* parent) : ParamDialog(QStringLiteral("Calculate Height Map"), parent)
{
    auto* columns = new QHBoxLayout();
    Body()->addLayout(columns);

    auto* GroupBox1 = new QGroupBox(QStringLiteral("Scan window settings:"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* scan = new QFormLayout(GroupBox1);
    ComboImageLeft = new QComboBox(GroupBox1);
    ComboImageLeft->setObjectName(QStringLiteral("ComboImageLeft"));
    ComboImageRight = new QComboBox(GroupBox1);
    ComboImageRight->setObjectName(QStringLiteral("ComboImageRight"));
    for (QComboBox* box : {ComboImageLeft, ComboImageRight}) {
        platform::MakeImageChooser(box);
        box->setMinimumWidth(220);
    }
    Edit1 = platform::MakeEdit(GroupBox1, QStringLiteral("Edit1"));
    Edit2 = platform::MakeEdit(GroupBox1, QStringLiteral("Edit2"));
    Edit3 = platform::MakeEdit(GroupBox1, QStringLiteral("Edit3"));
    Edit4 = platform::MakeEdit(GroupBox1, QStringLiteral("Edit4"));
    Edit5 = platform::MakeEdit(GroupBox1, QStringLiteral("Edit5"));
    EditResult = platform::MakeEdit(GroupBox1, QStringLiteral("EditResult"), QStringLiteral("Result"), 220);
    scan->addRow(QStringLiteral("Left image:"), ComboImageLeft);
    scan->addRow(QStringLiteral("Right image:"), ComboImageRight);
    scan->addRow(QStringLiteral("Window width:"), Edit1);
    scan->addRow(QStringLiteral("Window height:"), Edit2);
    scan->addRow(QStringLiteral("Scanning offset left:"), Edit3);
    scan->addRow(QStringLiteral("Scanning offset right:"), Edit4);
    scan->addRow(QStringLiteral("Overall tilt angle (degrees):"), Edit5);
    scan->addRow(QStringLiteral("Result:"), EditResult);
    columns->addWidget(GroupBox1);

    auto* right = new QVBoxLayout();
    columns->addLayout(right);

    auto* GroupBox2 = new QGroupBox(QStringLiteral("False peak detection settings:"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* peaks = new QFormLayout(GroupBox2);
    RadioButton1 = new QRadioButton(QStringLiteral("Normal"), GroupBox2);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Loess"), GroupBox2);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    auto* methods = new QHBoxLayout();
    methods->addWidget(RadioButton1);
    methods->addWidget(RadioButton2);
    peaks->addRow(QStringLiteral("Method:"), methods);
    CheckBox2 = new QCheckBox(QStringLiteral("Left"), GroupBox2);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    CheckBox1 = new QCheckBox(QStringLiteral("Right"), GroupBox2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    auto* discards = new QHBoxLayout();
    discards->addWidget(CheckBox2);
    discards->addWidget(CheckBox1);
    peaks->addRow(QStringLiteral("Discard Peaks in the Edge:"), discards);
    right->addWidget(GroupBox2);

    GroupBox3 = new QGroupBox(QStringLiteral("Loess settings:"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* loess = new QFormLayout(GroupBox3);
    Label10 = new QLabel(QStringLiteral("Number of points for the moving regression, N:"), GroupBox3);
    Label10->setWordWrap(true);
    Edit7 = platform::MakeEdit(GroupBox3, QStringLiteral("Edit7"));
    loess->addRow(Label10, Edit7);
    Label11 = new QLabel(QStringLiteral("Smoothing parameter, alpha: (Typically 0.25 to 0.5)"), GroupBox3);
    Label11->setWordWrap(true);
    Label12 = new QLabel(QStringLiteral("0"), GroupBox3);
    Label12->setObjectName(QStringLiteral("Label12"));
    loess->addRow(Label11, Label12);
    Label13 = new QLabel(QStringLiteral("alpha = N  /  Points in the Input Range"), GroupBox3);
    loess->addRow(Label13);
    right->addWidget(GroupBox3);
    right->addStretch(1);

    Button1 = AddOkButton(QStringLiteral("Button1"), QStringLiteral("Ok"));
    Button2 = AddCancelButton(QStringLiteral("Button2"), QStringLiteral("Cancel"));
    Button3 = AddHelpButton(42, QStringLiteral("Button3"));
    FinishLayout();

    // One callback serves all five integer edits; Edit1 and Edit2 do not enter alpha, so an edit
    // there only recomputes the same value, as UpdateAlphaLabel reads only Edit3, Edit4 and Edit7.
    auto alpha = [this] { UpdateAlphaLabel(); };
    for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit7})
        Filter()->Attach(edit, platform::kDigitSet, 4, alpha);
    Filter()->Attach(Edit5, platform::kDecimalSet, 6);
    // QRadioButton::clicked fires on user activation, not on setChecked, so code that checks a
    // method button itself must call EnableDisableLoessPanel afterwards.
    for (QRadioButton* button : {RadioButton1, RadioButton2})
        connect(button, &QRadioButton::clicked, this, [this] { platform::Guarded([&] { EnableDisableLoessPanel(); }); });
    // Matches the panel to the initial choice: Normal is checked, so the Loess widgets start
    // disabled.
    EnableDisableLoessPanel();

    // Last, after every control is built, since it fills both choosers.
    FormCreate();
}

void TStereoHMDlg::FormCreate()
{
    // Without a main form the choosers stay empty.
    if (MainForm) platform::FillImageChoosers(MainForm->MDIChildren(), {ComboImageLeft, ComboImageRight});
}

void TStereoHMDlg::UpdateAlphaLabel()
{
    // Any of the three fields empty leaves the label at its last value, initially "0".
    if (Edit3->text().isEmpty() || Edit7->text().isEmpty() || Edit4->text().isEmpty()) return;
    // The range is the sum of the right and left offsets; e.g. offsets 25 and 15 with N = 10 give
    // 10 / 40 = 0.25.
    const double range = platform::StrToFloat(Edit4->text().toStdString()) + platform::StrToFloat(Edit3->text().toStdString());
    // Offsets summing to 0 would divide by zero, so the label keeps its value.
    if (range == 0.0) return;
    const double alpha = platform::StrToFloat(Edit7->text().toStdString()) / range;
    // Cut to five characters, so a long fraction shows only its leading digits.
    Label12->setText(QString::fromStdString(platform::FloatToStr(alpha)).left(5));
}

void TStereoHMDlg::EnableDisableLoessPanel()
{
    // Loess checked enables the group with its labels and the N edit; Normal disables them all.
    const bool on = RadioButton2->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label11, Label10, Label13, Label12, Edit7, GroupBox3})
        w->setEnabled(on);
}

