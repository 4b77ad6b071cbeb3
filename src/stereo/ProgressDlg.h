#pragma once
// The modal window in front of a long computation: its progress, pause and
// resume, the worker's priority, and cancel. The completion handler reads
// `cancelled` and closes the window, which then frees itself.
#include <QDialog>
#include <QPointer>

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QSlider;

namespace platform {
class WorkerThread;
}

class TProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit TProgressDlg(QWidget* parent = nullptr);

    // The worker the window controls (never freed by it); clears `cancelled`.
    void SetWorkerThread(platform::WorkerThread* worker_thread);

    // ---- Controls, in the order of the form ----
    QProgressBar* ProgressBar = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr; // "&Cancel"
    QPushButton* Button2 = nullptr; // "&Pause" / "&Resume"
    QSlider* TrackBar = nullptr;
    QLabel* Label3 = nullptr;       // name of the current priority
    QFrame* Bevel1 = nullptr;

    QPointer<platform::WorkerThread> worker;
    // Written and read in the GUI thread only.
    bool cancelled = false;

    void TrackBarChange(int position);
    void Button2Click();
    void Button1Click();

protected:
    // FormClose: the window frees itself once closed. Close requests are
    // ignored until the worker's completion handler has begun (Qt routes
    // close() through the native window just as the window manager's
    // request, so the two look alike; the handler's close is the first that
    // passes), and a close that comes before the window is shown waits until
    // its modal loop runs.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool WorkerRuns() const;
    void FitRowsToFont();

    bool shown_ = false;
    bool close_pending_ = false;
};
