/*
 * Builds the stereo-anaglyph dialog: a framed grid holds a label and field for the left image, the
 * right image and the result title, then the buttons are added and the tab order is set. At the
 * end the two choosers are filled from the main form's child windows.
 */
#include "operations/StereoImageDlg.h"

#include "app/MainForm.h"
#include "platform/ImageChooser.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TStereoImageDlg::TStereoImageDlg(QWidget* parent) : ParamDialog(QStringLiteral("Make stereo anaglyph"), parent)
{
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* grid = new QGridLayout(Bevel1);
    // Each label is made the buddy of its field. The label goes in column 0 and the field in
    // column 1 of row `at`.
    const auto row = [&](QLabel*& label, const char* name, const char* text, QWidget* field, int at) {
        label = new QLabel(QString::fromLatin1(text), Bevel1);
        label->setObjectName(QString::fromLatin1(name));
        label->setBuddy(field);
        grid->addWidget(label, at, 0);
        grid->addWidget(field, at, 1);
    };
    ComboImageLeft = new QComboBox(Bevel1);
    ComboImageLeft->setObjectName(QStringLiteral("ComboImageLeft"));
    ComboImageRight = new QComboBox(Bevel1);
    ComboImageRight->setObjectName(QStringLiteral("ComboImageRight"));
    for (QComboBox* box : {ComboImageLeft, ComboImageRight}) {
        platform::MakeImageChooser(box);
        box->setMinimumWidth(200);
    }
    EditResult = platform::MakeEdit(Bevel1, QStringLiteral("EditResult"), QStringLiteral("Result"), 200);
    row(Label1, "Label1", "Left Image:", ComboImageLeft, 0);
    row(Label2, "Label2", "Right Image:", ComboImageRight, 1);
    row(Label3, "Label3", "Result:", EditResult, 2);
    Body()->addWidget(Bevel1);

    OKBtn = AddOkButton();
    CancelBtn = AddCancelButton();
    Button3 = AddHelpButton(28, QStringLiteral("Button3"));
    FinishLayout();
    // Tab moves from the left chooser to the right chooser, the result field, OK, Cancel, then
    // Button3.
    setTabOrder(ComboImageLeft, ComboImageRight);
    setTabOrder(ComboImageRight, EditResult);
    setTabOrder(EditResult, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Button3);
    ComboImageLeft->setFocus();

    FormCreate();
}

void TStereoImageDlg::FormCreate()
{
    // Without a main form both choosers stay unfilled. The constructor calls this last, after both
    // choosers exist.
    if (MainForm) platform::FillImageChoosers(MainForm->MDIChildren(), {ComboImageLeft, ComboImageRight});
}
