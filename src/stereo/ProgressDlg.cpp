#include "stereo/ProgressDlg.h"

#include "platform/Guard.h"
#include "platform/WindowHints.h"
#include "platform/WorkerThread.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QWindow>

#include <algorithm>
#include <array>

namespace {

struct PriorityStep {
    const char* name;
    platform::ThreadPriority priority;
};

// Track bar positions 1 to 7.
constexpr std::array<PriorityStep, 7> kPrioritySteps{{
    {"Idle", platform::ThreadPriority::Idle},
    {"Lowest", platform::ThreadPriority::Lowest},
    {"Below Normal", platform::ThreadPriority::Lower},
    {"Normal", platform::ThreadPriority::Normal},
    {"Above Normal", platform::ThreadPriority::Higher},
    {"Highest", platform::ThreadPriority::Highest},
    {"Time Critical", platform::ThreadPriority::TimeCritical},
}};

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    // Neither button is the default one: Enter presses nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

TProgressDlg::TProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(QStringLiteral("Working hard..."));
    setModal(true);
    setFixedSize(525, 161);
    setSizeGripEnabled(false);
    setAttribute(Qt::WA_DeleteOnClose);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 5, 505, 100);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(96, 16, 393, 25);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);

    Label1 = PlaceLabel(this, "Label1", QStringLiteral("Progress:"), 40, 24);
    Label2 = PlaceLabel(this, "Label2", QStringLiteral("Thead priority:"), 16, 56);
    Button1 = PlaceButton(this, "Button1", QStringLiteral("&Cancel"), QRect(264, 120, 169, 25));
    Button2 = PlaceButton(this, "Button2", QStringLiteral("&Pause"), QRect(72, 120, 169, 25));

    TrackBar = new QSlider(Qt::Horizontal, this);
    TrackBar->setObjectName(QStringLiteral("TrackBar"));
    TrackBar->setGeometry(88, 56, 345, 33);
    TrackBar->setRange(1, 7);
    TrackBar->setValue(4);
    TrackBar->setSingleStep(1);
    TrackBar->setPageStep(1);
    TrackBar->setTickInterval(1);
    TrackBar->setTickPosition(QSlider::TicksBelow);

    Label3 = PlaceLabel(this, "Label3", QStringLiteral("Normal"), 440, 56);
    FitRowsToFont();

    connect(TrackBar, &QSlider::valueChanged, this, [this](int position) {
        platform::Guarded([&] { TrackBarChange(position); });
    });
    connect(Button2, &QPushButton::clicked, this, [this] { platform::Guarded([this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { platform::Guarded([this] { Button1Click(); }); });
}

void TProgressDlg::FitRowsToFont()
{
    // The form's places were measured for a smaller font. With the font in
    // use, each label ends before its control, and the widest priority name
    // ends inside the frame: the track bar takes the room between.
    constexpr int kGap = 6;
    const int frame_right = Bevel1->geometry().right() - 2 * kGap;
    int widest = 0;
    for (const PriorityStep& step : kPrioritySteps) {
        Label3->setText(QString::fromLatin1(step.name));
        Label3->adjustSize();
        widest = std::max(widest, Label3->width());
    }
    Label3->setText(QStringLiteral("Normal"));
    Label3->adjustSize();
    Label3->move(std::min(Label3->x(), frame_right - widest), Label3->y());
    const QRect bar = ProgressBar->geometry();
    Label1->move(std::max(Bevel1->x() + kGap, std::min(Label1->x(), bar.left() - kGap - Label1->width())), Label1->y());
    const int track_left = std::max(TrackBar->x(), Label2->geometry().right() + 1 + kGap);
    TrackBar->setGeometry(track_left, TrackBar->y(), Label3->x() - kGap - track_left, TrackBar->height());
}

void TProgressDlg::SetWorkerThread(platform::WorkerThread* worker_thread)
{
    worker = worker_thread;
    cancelled = false;
}

void TProgressDlg::TrackBarChange(int position)
{
    if (position < 1 || position > static_cast<int>(kPrioritySteps.size())) return;
    platform::ThreadPriority level = kPrioritySteps[static_cast<std::size_t>(position - 1)].priority;
    // A level the process may not reach snaps the bar back to the one in force.
    if (worker) level = worker->SetPriority(level);
    const int in_force = static_cast<int>(level) + 1;
    Label3->setText(QString::fromLatin1(kPrioritySteps[static_cast<std::size_t>(in_force - 1)].name));
    Label3->adjustSize();
    if (TrackBar->value() != in_force) {
        const QSignalBlocker quiet(TrackBar);
        TrackBar->setValue(in_force);
    }
}

void TProgressDlg::Button2Click()
{
    if (!worker) return;
    if (worker->IsSuspended()) {
        worker->Resume();
        Button2->setText(QStringLiteral("&Pause"));
    } else {
        worker->Suspend();
        Button2->setText(QStringLiteral("&Resume"));
    }
}

void TProgressDlg::Button1Click()
{
    // A paused worker must run to see the request.
    if (worker) worker->Resume();
    cancelled = true;
    if (worker) worker->Terminate();
}

bool TProgressDlg::WorkerRuns() const { return worker && worker->ResultPending(); }

bool TProgressDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Both the window manager's close request and close() from code arrive
    // here; the completion handler's close is the first one that may pass.
    // Between the end of Execute and the handler a close would leave the
    // handler without its window and lose a finished result.
    if (watched == windowHandle() && event->type() == QEvent::Close && WorkerRuns()) {
        event->ignore();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TProgressDlg::closeEvent(QCloseEvent* event)
{
    if (!shown_) {
        // A worker that ended at once: close once the modal loop runs.
        close_pending_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TProgressDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressDlg::showEvent(QShowEvent* event)
{
    // Before the window is mapped, when the window manager reads it.
    platform::AskForTitleOnlyFrame(*this);
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    if (close_pending_) QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}
