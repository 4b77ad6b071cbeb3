/*
 * Builds the height-map options dialog and ties its fields to one view. LoadFrom copies the view's
 * ratio, step and zoom into the fields and enables them. From then on, each track-bar move or
 * field exit runs ControlsChange, which refreshes the percent label and, with Preview ticked,
 * writes all three fields back through ApplyOptions. RunOptionsCommand runs a fresh dialog modally
 * and applies the fields once more on OK.
 */
#include "viewer/HMOptionsDlg.h"

#include "platform/Guard.h"
#include "platform/NumericEditFilter.h"
#include "platform/Ui.h"
#include "viewer/HeightMapView.h"
#include "viewer/core/HMOptions.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

THMOptionsDlg::THMOptionsDlg(QWidget* parent) : platform::ParamDialog(QStringLiteral("Height map options"), parent)
{
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(Bevel1);

    Label1 = MakeLabel(Bevel1, QStringLiteral("Label1"), QStringLiteral("Zoom:"));
    TrackBar1 = new QSlider(Qt::Horizontal, Bevel1);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(viewer::kZoomTrackMin, viewer::kZoomTrackMax);
    // Set before the valueChanged connection below, so building the dialog triggers no
    // ControlsChange.
    TrackBar1->setValue(100);
    TrackBar1->setTickInterval(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setMinimumWidth(180);
    TrackBar1->setEnabled(false);
    Label4 = MakeLabel(Bevel1, QStringLiteral("Label4"), QStringLiteral("100%"));
    // Reserves room for a text as wide as "300%", so the column need not widen as the percent text
    // changes.
    Label4->setMinimumWidth(Label4->fontMetrics().horizontalAdvance(QStringLiteral("300%")));

    Label2 = MakeLabel(Bevel1, QStringLiteral("Label2"), QStringLiteral("Step size:"));
    Edit2 = platform::MakeEdit(Bevel1, QStringLiteral("Edit2"));
    Edit2->setEnabled(false);
    Label3 = MakeLabel(Bevel1, QStringLiteral("Label3"), QStringLiteral("Height ratio:"));
    Edit3 = platform::MakeEdit(Bevel1, QStringLiteral("Edit3"), QString(), 120);
    Edit3->setEnabled(false);
    CheckBox1 = new QCheckBox(QStringLiteral("Preview"), Bevel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);

    grid->addWidget(Label1, 0, 0);
    grid->addWidget(TrackBar1, 0, 1);
    grid->addWidget(Label4, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1, Qt::AlignLeft);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Edit3, 2, 1, Qt::AlignLeft);
    grid->addWidget(CheckBox1, 3, 0, 1, 3);
    Body()->addWidget(Bevel1);

    OKBtn = AddOkButton();
    CancelBtn = AddCancelButton();
    Button1 = AddHelpButton(40, QStringLiteral("Button1"));
    FinishLayout();
    setTabOrder(TrackBar1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, CheckBox1);
    setTabOrder(CheckBox1, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Button1);

    // The edits' change filters; leaving a field or moving the track bar
    // updates the label and previews.
    Filter()->Attach(Edit2, platform::kDigitSet, 3);
    Filter()->Attach(Edit3, platform::kDecimalSet, 8);
    // Guarded routes a conversion error from ApplyOptions to the standard exception box instead of
    // letting it leave the Qt slot.
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { platform::Guarded([this] { ControlsChange(); }); });
    // Only these three controls are watched; the Preview check box has no handler, so ticking it
    // applies nothing until the next change.
    for (QWidget* exit_watched : {static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(Edit2),
                                  static_cast<QWidget*>(Edit3)})
        exit_watched->installEventFilter(this);
}

bool THMOptionsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a field for another one of this dialog; the dialog losing the
    // active window (a message box, the help viewer) is no exit.
    if (event->type() == QEvent::FocusOut && (watched == TrackBar1 || watched == Edit2 || watched == Edit3)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            platform::Guarded([this] { ControlsChange(); });
    }
    // The event goes on to the base either way, so the control still loses focus as usual.
    return platform::ParamDialog::eventFilter(watched, event);
}

void THMOptionsDlg::LoadFrom(IHeightMapView* view)
{
    // Stored before the null check, so LoadFrom(nullptr) also drops a view loaded earlier.
    view_ = view;
    view_widget_ = view ? view->Widget() : nullptr;
    if (!view) return;
    // Each text goes through its field's change filter, as typing would.
    Edit3->setText(QString::fromStdString(viewer::HeightRatioText(view->height_ratio())));
    Edit2->setText(QString::number(view->step_size()));
    // A text set from code leaves the caret at its end, which scrolls a long
    // ratio's leading "0." out of sight: show the start, as a fresh field does.
    Edit3->setCursorPosition(0);
    Edit2->setCursorPosition(0);
    // The edits are filled first, so a preview triggered by this valueChanged writes back the
    // view's own ratio and step.
    TrackBar1->setValue(viewer::TrackBarPositionFromZoom(view->scale_value()));
    Edit2->setEnabled(true);
    Edit3->setEnabled(true);
    TrackBar1->setEnabled(true);
    // valueChanged fires only when the position differs, so this call makes the label and preview
    // follow even when the position stays unchanged.
    ControlsChange();
}

void THMOptionsDlg::ControlsChange()
{
    Label4->setText(QString::fromStdString(viewer::PercentText(TrackBar1->value())));
    if (CheckBox1->isChecked()) ApplyOptions();
}

void THMOptionsDlg::ApplyOptions()
{
    // The QPointer reads null once the view's widget is destroyed; view_ would then dangle, so
    // nothing is applied.
    if (!view_ || !view_widget_) return;
    // A field the parser rejects leaves that setting as it was, and the other fields are still
    // applied.
    if (auto ratio = viewer::ParseHeightRatio(Edit3->text().toStdString())) view_->Setheight_ratio(*ratio);
    if (auto step = viewer::ParseStepSize(Edit2->text().toStdString())) view_->Setstep_size(*step);
    view_->Setscale_value(viewer::ZoomFromTrackBar(TrackBar1->value()));
}

void RunOptionsCommand(IHeightMapView* view)
{
    platform::Guarded([view] {
        // A fresh dialog each run, destroyed when the lambda returns; Guarded catches what loading
        // or applying throws.
        THMOptionsDlg dialog;
        dialog.LoadFrom(view);
        // With Preview ticked the values are already live; applying on OK also covers a run with
        // Preview unticked.
        if (platform::ui().runModal(dialog) == platform::mrOk) dialog.ApplyOptions();
    });
}
