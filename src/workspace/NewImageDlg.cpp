/*
 * Builds the New Image dialog: a width edit and a height edit, each starting at 100, in a framed
 * grid above OK and Cancel. FileNewExecute reads the two texts itself and refuses empty, zero or
 * oversized values.
 */
#include "workspace/NewImageDlg.h"

#include "platform/NumericEditFilter.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewImageDlg::TNewImageDlg(QWidget* parent) : ParamDialog(QStringLiteral("New Image"), parent)
{
    setObjectName(QStringLiteral("NewImageDlg"));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* grid = new QGridLayout(Bevel1);
    grid->setContentsMargins(48, 16, 64, 16);
    grid->setHorizontalSpacing(40);
    Label1 = new QLabel(QStringLiteral("Width:"), Bevel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Height"), Bevel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit1 = platform::MakeEdit(Bevel1, QStringLiteral("Edit1"), QStringLiteral("100"), 41);
    Edit2 = platform::MakeEdit(Bevel1, QStringLiteral("Edit2"), QStringLiteral("100"), 41);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    Body()->addWidget(Bevel1);

    // The filter admits digits only, and with a limit of 5 a typed text stops at 4 characters, so
    // a typed side is at most 9999. A pasted number can be longer, which FileNewExecute's size
    // check covers.
    Filter()->Attach(Edit1, platform::kDigitSet, kEditLimit);
    Filter()->Attach(Edit2, platform::kDigitSet, kEditLimit);

    OKBtn = AddOkButton();
    CancelBtn = AddCancelButton();
    FinishLayout();

    // Enter at once accepts the defaults.
    setTabOrder(OKBtn, CancelBtn);
    // Tab then runs OK, Cancel, width, height.
    setTabOrder(CancelBtn, Edit1);
    setTabOrder(Edit1, Edit2);
    // Focus starts on OK rather than on an edit, so the first key press is not taken as typing.
    OKBtn->setFocus();
}
