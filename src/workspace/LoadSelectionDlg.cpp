/*
 * Builds the Load Selection dialog: a sunken frame holding one image chooser, then OK, Cancel and
 * a help button. As the last step of construction it fills the chooser from the main window's
 * child windows, which is why FormCreate runs only after the chooser exists.
 */
#include "workspace/LoadSelectionDlg.h"

#include "app/MainForm.h"
#include "platform/ImageChooser.h"

#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

TLoadSelectionDlg::TLoadSelectionDlg(QWidget* parent) : ParamDialog(QStringLiteral("Load Selection"), parent)
{
    setObjectName(QStringLiteral("LoadSelectionDlg"));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* frame = new QVBoxLayout(Bevel1);
    frame->setContentsMargins(8, 16, 8, 56);
    ComboImages = new QComboBox(Bevel1);
    ComboImages->setObjectName(QStringLiteral("ComboImages"));
    ComboImages->setFixedWidth(273);
    platform::MakeImageChooser(ComboImages);
    frame->addWidget(ComboImages);
    Body()->addWidget(Bevel1);

    OKBtn = AddOkButton();
    CancelBtn = AddCancelButton();
    Button1 = AddHelpButton(kHelpContext, QStringLiteral("Button1"));
    FinishLayout();

    FormCreate();
}

void TLoadSelectionDlg::FormCreate()
{
    // Without a main window the chooser is left empty.
    if (MainForm) platform::FillImageChoosers(MainForm->MDIChildren(), {ComboImages});
}
