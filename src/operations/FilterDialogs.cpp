/*
 * Builds the parameter dialogs of the image commands on one base. The base constructor puts a
 * sunken box frame with a grid layout into the dialog body. AddField appends a label and its edit
 * as the next grid row and may attach an input filter. AddButtons adds the button row and finishes
 * the layout. Each dialog constructor copies the frame into its own Bevel member, adds its fields
 * top to bottom, then its buttons, and sets the tab order last.
 */
#include "operations/FilterDialogs.h"

#include "platform/NumericEditFilter.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::kDecimalSet;
using platform::kDigitSet;
using platform::kSignedDecimalSet;

TOperationDlg::TOperationDlg(const QString& caption, const QString& bevel_name, QWidget* parent)
    : ParamDialog(caption, parent)
{
    bevel_ = new QFrame(this);
    bevel_->setObjectName(bevel_name);
    bevel_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The grid belongs to the frame, so each label and edit made with bevel_ as parent lands
    // inside the box.
    grid_ = new QGridLayout(bevel_);
    grid_->setContentsMargins(24, 16, 24, 16);
    grid_->setHorizontalSpacing(24);
    Body()->addWidget(bevel_);
}

// Rows are handed out by next_row_, so the call order is the row order: in TAdaptThresDlg width is
// row 0, height row 1 and offset row 2.
QLineEdit* TOperationDlg::AddField(QLabel*& label, const QString& label_name, const QString& label_text,
                                   const QString& edit_name, const QString& text, const QString* set, int limit)
{
    label = new QLabel(label_text, bevel_);
    label->setObjectName(label_name);
    QLineEdit* edit = platform::MakeEdit(bevel_, edit_name, text, 64);
    // The buddy ties the label to its edit, so activating the label moves the focus to the field.
    label->setBuddy(edit);
    grid_->addWidget(label, next_row_, 0);
    grid_->addWidget(edit, next_row_, 1);
    ++next_row_;
    // With a null set no filter is attached and the limit is ignored.
    if (set) Filter()->Attach(edit, *set, limit);
    return edit;
}

QPushButton* TOperationDlg::AddButtons(int help_context, const QString& help_name)
{
    OKBtn = AddOkButton();
    CancelBtn = AddCancelButton();
    // A help context of 0, the default, adds no Help button and returns null; the rotate and
    // resize dialogs rely on this.
    QPushButton* help = help_context ? AddHelpButton(help_context, help_name) : nullptr;
    FinishLayout();
    return help;
}

// Must run after AddButtons, because OKBtn and CancelBtn stay null until then.
void TOperationDlg::SetTabOrder(std::initializer_list<QWidget*> order)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        // Each widget is linked to the one before it, so a list of four, such as {Edit1, OKBtn,
        // CancelBtn, Button1}, makes three setTabOrder calls.
        if (previous) setTabOrder(previous, widget);
        previous = widget;
    }
    // An empty list changes neither the order nor the focus.
    if (order.size() > 0) (*order.begin())->setFocus();
}

TFindEdgesDlg::TFindEdgesDlg(QWidget* parent) : TOperationDlg(QStringLiteral("Find edges"), QStringLiteral("Bevel1"), parent)
{
    Bevel1 = bevel_;
    // The returned edit and the label written through the reference become this dialog's own Edit
    // and Label members.
    Edit1 = AddField(Label1, "Label1", "Radius:", "Edit1", "1", &kDigitSet, 3);
    Button1 = AddButtons(7, "Button1");
    SetTabOrder({Edit1, OKBtn, CancelBtn, Button1});
}

TMedianDlg::TMedianDlg(QWidget* parent) : TOperationDlg(QStringLiteral("Median Filter"), QStringLiteral("Bevel2"), parent)
{
    Bevel2 = bevel_;
    Edit1 = AddField(Label1, "Label1", "Radius:", "Edit1", "1", &kDigitSet, 3);
    Button1 = AddButtons(10, "Button1");
    SetTabOrder({Edit1, OKBtn, CancelBtn, Button1});
}

TAdaptThresDlg::TAdaptThresDlg(QWidget* parent)
    : TOperationDlg(QStringLiteral("Adaptive threshold"), QStringLiteral("Bevel1"), parent)
{
    Bevel1 = bevel_;
    Edit1 = AddField(Label3, "Label3", "Width:", "Edit1", "0", &kDigitSet, 4);
    Edit2 = AddField(Label1, "Label1", "Height:", "Edit2", "0", &kDigitSet, 4);
    Edit3 = AddField(Label2, "Label2", "Offset:", "Edit3", "0", &kDigitSet, 4);
    Button1 = AddButtons(1, "Button1");
    SetTabOrder({Edit1, Edit2, Edit3, OKBtn, CancelBtn, Button1});
}

TBlurDlg::TBlurDlg(QWidget* parent) : TOperationDlg(QStringLiteral("Blur"), QStringLiteral("Bevel1"), parent)
{
    Bevel1 = bevel_;
    Edit1 = AddField(Label3, "Label3", "Radius:", "Edit1", "0", &kDecimalSet, 6);
    Button1 = AddButtons(3, "Button1");
    SetTabOrder({Edit1, OKBtn, CancelBtn, Button1});
}

TContrastDlg::TContrastDlg(QWidget* parent) : TOperationDlg(QStringLiteral("Contrast"), QStringLiteral("Bevel1"), parent)
{
    Bevel1 = bevel_;
    Edit1 = AddField(Label3, "Label3", "Sharpen:", "Edit1", "0", &kDigitSet, 4);
    Button1 = AddButtons(4, "Button1");
    SetTabOrder({Edit1, OKBtn, CancelBtn, Button1});
}

TSharpenDlg::TSharpenDlg(QWidget* parent) : TOperationDlg(QStringLiteral("Sharpen"), QStringLiteral("Bevel1"), parent)
{
    Bevel1 = bevel_;
    Edit1 = AddField(Label3, "Label3", "Radius:", "Edit1", "1", &kDecimalSet, 6);
    // The sigma takes any text; only the command's conversion judges it.
    Edit2 = AddField(Label1, "Label1", "Sigma:", "Edit2", "0.5", nullptr, 0);
    Button1 = AddButtons(15, "Button1");
    SetTabOrder({Edit1, Edit2, OKBtn, CancelBtn, Button1});
}

TThresholdDlg::TThresholdDlg(QWidget* parent) : TOperationDlg(QStringLiteral("Threshold"), QStringLiteral("Bevel1"), parent)
{
    Bevel1 = bevel_;
    Edit1 = AddField(Label3, "Label3", "Threshold:", "Edit1", "0", &kDecimalSet, 6);
    Button3 = AddButtons(16, "Button3");
    SetTabOrder({Edit1, OKBtn, CancelBtn, Button3});
}

TRotateDlg::TRotateDlg(QWidget* parent) : TOperationDlg(QStringLiteral("Rotate Image"), QStringLiteral("Bevel1"), parent)
{
    Bevel1 = bevel_;
    // The signed set is used so that a negative angle can be typed.
    Edit1 = AddField(Label3, "Label3", "Rotation angle:", "Edit1", "0", &kSignedDecimalSet, 7);
    AddButtons();
    // Enter at once accepts the default.
    SetTabOrder({OKBtn, CancelBtn, Edit1});
}

TResizeDlg::TResizeDlg(QWidget* parent) : TOperationDlg(QStringLiteral("Resize image"), QStringLiteral("Bevel1"), parent)
{
    Bevel1 = bevel_;
    Edit1 = AddField(Label3, "Label3", "Width:", "Edit1", "0", &kDigitSet, 5);
    Edit2 = AddField(Label1, "Label1", "Height:", "Edit2", "0", &kDigitSet, 5);
    AddButtons();
    SetTabOrder({OKBtn, CancelBtn, Edit1, Edit2});
}
