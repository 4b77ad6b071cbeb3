#include "viewer/OGLHMForm.h"

#include "app/MainForm.h"
#include "platform/Guard.h"
#include "platform/Ui.h"
#include "viewer/HMOptionsDlg.h"
#include "viewer/HeightMapView.h"
#include "viewer/StatisticsDlg.h"
#include "viewer/core/ViewerText.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWheelEvent>

// The client area: the view fills it. Right clicks that the view leaves
// alone arrive here; wheel turns over the view are taken on their way to it.
class OGLHMClientArea : public QWidget {
public:
    explicit OGLHMClientArea(TOGLHMForm* form) : QWidget(form), form_(form) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        event->accept();
        form_->PopupMenu1->popup(event->globalPos());
    }
    void wheelEvent(QWheelEvent* event) override { Turn(event); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
        Turn(static_cast<QWheelEvent*>(event));
        return true;
    }

private:
    void Turn(QWheelEvent* event)
    {
        event->accept();
        platform::Guarded([&] { form_->WheelTurned(event->angleDelta().y()); });
    }

    TOGLHMForm* form_;
};

TOGLHMForm::TOGLHMForm(QWidget* parent) : platform::MdiChild(parent)
{
    setObjectName(QStringLiteral("OGLHMForm"));
    setWindowTitle(QStringLiteral("Height map"));
    setAttribute(Qt::WA_DeleteOnClose);  // closing frees the window, and with it the view
    resize(508, 434);

    auto* client = new OGLHMClientArea(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    setWidget(client);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Options1 = PopupMenu1->addAction(QStringLiteral("Options..."));
    Options1->setObjectName(QStringLiteral("Options1"));
    Statistics1 = PopupMenu1->addAction(QStringLiteral("Statistics..."));
    Statistics1->setObjectName(QStringLiteral("Statistics1"));
    platform::ConnectGuarded(Options1, [this] { Options1Click(); });
    platform::ConnectGuarded(Statistics1, [this] { Statistics1Click(); });

    // FormCreate: the view fills the client area.
    view = CreateHeightMapView(client);
    if (view && view->Widget()) {
        // It paints every pixel itself: no background erase under it.
        view->Widget()->setAttribute(Qt::WA_OpaquePaintEvent);
        // Wheel turns over the view zoom it whether or not it passes them on.
        view->Widget()->installEventFilter(client);
        layout->addWidget(view->Widget());
    }
}

TOGLHMForm::~TOGLHMForm()
{
    // Destroyed without closing (with the main window): the height-map window
    // still lets go before the view releases the grid.
    Unlink();
}

void TOGLHMForm::SetAreaCaption(const QString& area)
{
    setWindowTitle(QStringLiteral("Height Map - ") + title + QStringLiteral(" - Area: ") + area);
}

void TOGLHMForm::FormActivate()
{
    if (!MainForm) return;
    MainForm->FileSave->setEnabled(false);
    MainForm->SaveAs->setEnabled(false);
}

void TOGLHMForm::FormClose() { Unlink(); }

void TOGLHMForm::Unlink()
{
    if (unlinked) return;
    unlinked = true;
    hm_link = nullptr;
    Q_EMIT Unlinked();
}

void TOGLHMForm::closeEvent(QCloseEvent* event)
{
    platform::Guarded([&] { FormClose(); });
    platform::MdiChild::closeEvent(event);
}

void TOGLHMForm::WheelTurned(int angle)
{
    // One zoom step per notch (120); finer wheels add up to whole notches.
    wheel_rest += angle;
    while (wheel_rest >= 120) {
        wheel_rest -= 120;
        FormMouseWheelUp();
    }
    while (wheel_rest <= -120) {
        wheel_rest += 120;
        FormMouseWheelDown();
    }
}

void TOGLHMForm::FormMouseWheelUp()
{
    if (view) view->Setscale_value(viewer::ZoomStepUp(view->scale_value()));
}

void TOGLHMForm::FormMouseWheelDown()
{
    if (!view) return;
    if (const std::optional<float> zoom = viewer::ZoomStepDown(view->scale_value())) view->Setscale_value(*zoom);
}

void TOGLHMForm::Options1Click() { RunOptionsCommand(view); }

void TOGLHMForm::Statistics1Click()
{
    TStatisticsDlg dialog;
    dialog.SetReport(statistics);
    platform::ui().runModal(dialog);
}
