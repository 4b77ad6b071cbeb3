/*
 * Tests TProgressDlg against a SteppedWorker that only advances when the test calls Step, covering
 * its initial widgets, the track bar's priority levels, Pause, Resume and Cancel, close requests
 * while the worker runs, and the handoff between the worker's termination handler and the window.
 * The fixture builds a new dialog and worker for each test and gives the worker to the dialog.
 * Tests move the worker with Resume, Step and Terminate, then use WaitFor to poll until the worker
 * thread reaches the state being checked. QPointer members let teardown skip any object that has
 * already freed itself.
 */
#include "stereo/ProgressDlg.h"

#include "support/AppFixture.h"
#include "support/AsOrdinaryUser.h"
#include "support/SteppedWorker.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QWindow>

#include <sys/resource.h>
#include <unistd.h>

#include <thread>
#include <vector>

using platform::ThreadPriority;
using testing_support::Finish;
using testing_support::SteppedWorker;
using testing_support::WaitFor;

namespace {

class ProgressDlgTest : public testing_support::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The dialog is parented to main_form, and the worker is attached before any test clicks a
        // button, because the button handlers act on dlg->worker.
        dlg = new TProgressDlg(main_form);
        worker = new SteppedWorker;
        dlg->SetWorkerThread(worker);
    }
    void TearDown() override
    {
        // A worker with FreeOnTerminate may already have deleted itself, which leaves the QPointer
        // null. Only a live worker is finished and deleted.
        if (worker) {
            Finish(*worker);
            delete worker.data();
        }
        // Deleting a null QPointer's data does nothing, so a dialog that closed and freed itself
        // is skipped here.
        delete dlg.data();
        AppFixture::TearDown();
    }

    QPointer<TProgressDlg> dlg;
    QPointer<SteppedWorker> worker;
};

} // namespace

TEST_F(ProgressDlgTest, OpensWithItsCaptionsAndNoTitleBarButtons)
{
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Working hard..."));
    EXPECT_EQ(dlg->size(), QSize(525, 161));
    const Qt::WindowFlags flags = dlg->windowFlags();
    // None of the close, system-menu or min/max hints may be set, so the title bar offers no way
    // to close the window.
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->ProgressBar->minimum(), 0);
    EXPECT_EQ(dlg->ProgressBar->maximum(), 100);
    EXPECT_EQ(dlg->ProgressBar->value(), 0);
    EXPECT_EQ(dlg->Label1->text(), QStringLiteral("Progress:"));
    EXPECT_EQ(dlg->Label2->text(), QStringLiteral("Thead priority:"));
    EXPECT_EQ(dlg->Label3->text(), QStringLiteral("Normal"));
    EXPECT_EQ(dlg->Button1->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(dlg->Button2->text(), QStringLiteral("&Pause"));
    for (QPushButton* button : {dlg->Button1, dlg->Button2}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_EQ(dlg->TrackBar->minimum(), 1);
    EXPECT_EQ(dlg->TrackBar->maximum(), 7);
    EXPECT_EQ(dlg->TrackBar->value(), 4);
    EXPECT_EQ(dlg->TrackBar->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(dlg->TrackBar->tickInterval(), 1);
    // The public worker member must be exactly the pointer that SetUp passed in.
    EXPECT_EQ(dlg->worker, worker.data());
    EXPECT_FALSE(dlg->cancelled);
    // No priority is set until the track bar moves.
    EXPECT_EQ(worker->Priority(), ThreadPriority::Normal);
}

TEST_F(ProgressDlgTest, TrackBarNamesAndSetsThePriorityWithoutUnpausing)
{
    struct Step {
        int position;
        const char* name;
        ThreadPriority priority;
    };
    const std::vector<Step> every_level = {
        {1, "Idle", ThreadPriority::Idle},          {2, "Lowest", ThreadPriority::Lowest},
        {3, "Below Normal", ThreadPriority::Lower}, {7, "Time Critical", ThreadPriority::TimeCritical},
        {6, "Highest", ThreadPriority::Highest},    {5, "Above Normal", ThreadPriority::Higher},
        {4, "Normal", ThreadPriority::Normal},
    };
    // An ordinary user can only lower the running worker's level (what a
    // refused raise shows is the snap-back test's): downwards only.
    const std::vector<Step> downwards = {
        {3, "Below Normal", ThreadPriority::Lower}, {2, "Lowest", ThreadPriority::Lowest},
        {1, "Idle", ThreadPriority::Idle},
    };
    // A lowest allowed nice of -15 or below counts as permission to raise the level, so the test
    // walks all seven steps. Otherwise it walks only the three downward steps.
    const bool privileged = platform::LowestNiceAllowed() <= -15;
    worker->Resume();
    // Pausing first lets each step check that moving the bar leaves the worker suspended and the
    // button reading "&Resume".
    dlg->Button2Click();
    ASSERT_TRUE(worker->IsSuspended());
    // every_level jumps from 3 straight to 7, then climbs down through 6 and 5, and ends at 4, so
    // both large raises and single-step lowers are covered.
    for (const Step& step : privileged ? every_level : downwards) {
        SCOPED_TRACE(step.name);
        dlg->TrackBar->setValue(step.position);
        EXPECT_EQ(dlg->Label3->text(), QString::fromLatin1(step.name));
        EXPECT_EQ(worker->Priority(), step.priority);
        EXPECT_TRUE(worker->IsSuspended());
        EXPECT_EQ(dlg->Button2->text(), QStringLiteral("&Resume"));
    }
}

TEST_F(ProgressDlgTest, PauseHoldsTheWorkerAndResumeLetsItGoOn)
{
    worker->Resume();
    dlg->Button2->click();
    EXPECT_EQ(dlg->Button2->text(), QStringLiteral("&Resume"));
    worker->Step();
    // The worker thread reaches its pause gate on its own schedule, so the test waits for it. A
    // polls count of 0 shows it did not get past the gate.
    ASSERT_TRUE(WaitFor([&] { return worker->IsHeldAtPause(); }));
    EXPECT_EQ(worker->polls, 0);

    dlg->Button2->click();
    EXPECT_EQ(dlg->Button2->text(), QStringLiteral("&Pause"));
    // After Resume the held step passes the gate and makes exactly one poll.
    ASSERT_TRUE(WaitFor([&] { return worker->polls == 1; }));
    EXPECT_FALSE(dlg->cancelled);
}

TEST_F(ProgressDlgTest, CancelResumesAPausedWorkerAndRequestsTermination)
{
    worker->Resume();
    dlg->Button2->click();
    worker->Step();
    ASSERT_TRUE(WaitFor([&] { return worker->IsHeldAtPause(); }));

    dlg->Button1->click();
    // A second Cancel click must not change the state left by the first.
    dlg->Button1->click(); // twice acts as once
    EXPECT_TRUE(dlg->cancelled);
    EXPECT_TRUE(worker->Terminated());
    // Cancel resumes the worker but leaves the Pause button's caption alone.
    EXPECT_EQ(dlg->Button2->text(), QStringLiteral("&Resume")); // unchanged
    EXPECT_FALSE(worker->IsSuspended());
    // The resumed worker passes its gate and stops at a poll.
    worker->Step();
    ASSERT_TRUE(WaitFor([&] { return worker->IsFinished(); }));
    EXPECT_TRUE(worker->saw_termination);
}

TEST_F(ProgressDlgTest, PauseAfterCancelHoldsUntilResume)
{
    worker->Resume();
    dlg->Button1->click();
    // Pausing after Cancel makes the next step stop at the gate before the poll that would see the
    // termination. saw_termination therefore stays false until Resume.
    dlg->Button2->click();
    EXPECT_EQ(dlg->Button2->text(), QStringLiteral("&Resume"));
    worker->Step();
    ASSERT_TRUE(WaitFor([&] { return worker->IsHeldAtPause(); }));
    EXPECT_FALSE(worker->saw_termination);

    dlg->Button2->click();
    ASSERT_TRUE(WaitFor([&] { return worker->IsFinished(); }));
    EXPECT_TRUE(worker->saw_termination);
    EXPECT_TRUE(dlg->cancelled);
}

TEST_F(ProgressDlgTest, EscapeAndWindowManagerCloseAreIgnoredWhileTheWorkerRuns)
{
    worker->Resume();
    dlg->show();
    ASSERT_TRUE(WaitFor([&] { return dlg->isVisible(); }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key at once, so visibility can be checked on the next line.
    QCoreApplication::sendEvent(dlg, &escape);
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_NE(dlg->windowHandle(), nullptr);
    dlg->windowHandle()->close();
    // Any deleteLater queued by the close runs here, so a dialog that wrongly deleted itself would
    // show up as a null QPointer.
    testing_support::ProcessDeferredDeletes();
    ASSERT_FALSE(dlg.isNull());
    EXPECT_TRUE(dlg->isVisible());

    // Once the worker has ended the window manager may close it; it frees itself.
    Finish(*worker);
    QCoreApplication::sendEvent(dlg, &escape);
    EXPECT_TRUE(dlg->isVisible());
    dlg->windowHandle()->close();
    // The dialog deletes itself after closing, which nulls the QPointer.
    ASSERT_TRUE(WaitFor([&] { return dlg.isNull(); }));
}

// A close request after the worker's Execute has returned but before its
// completion handler ran must not take the window from the handler.
TEST_F(ProgressDlgTest, ACloseBeforeTheCompletionHandlerLeavesTheWindowToIt)
{
    worker->FreeOnTerminate = true;
    QPointer<TProgressDlg> window = dlg;
    bool handler_had_window = false;
    // Starts as true, so a handler that never ran fails the check below.
    bool cancelled_seen = true;
    worker->OnTerminate = [&](QObject*) {
        handler_had_window = window && window->isVisible();
        if (window) cancelled_seen = window->cancelled;
        if (window) window->close();
    };
    worker->Resume();
    dlg->show();
    ASSERT_TRUE(WaitFor([&] { return dlg->isVisible(); }));
    worker->Terminate(); // lets the stepped worker end; `cancelled` stays false
    worker->Step();
    // Without running the GUI thread's events, so the handler's call waits.
    while (worker->IsComputing()) std::this_thread::yield();
    dlg->windowHandle()->close();
    testing_support::ProcessDeferredDeletes();
    // The worker frees itself only after its handler has run.
    ASSERT_TRUE(WaitFor([&] { return worker.isNull(); }));
    EXPECT_TRUE(handler_had_window);
    EXPECT_FALSE(cancelled_seen);
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); })); // the handler's close freed it
}

namespace {

// The protocol of a run, with the real modal loop: the termination handler
// reads `cancelled` and closes the window, as the completion handlers do.
struct ImmediateFinishCase {
    const char* what;
    // When true, the test waits until the handler has closed the window before runModal is called.
    bool handler_before_loop; // the handler's call is delivered before the loop starts
};

class ImmediateFinish : public ProgressDlgTest, public testing::WithParamInterface<ImmediateFinishCase> {};

} // namespace

TEST_P(ImmediateFinish, WorkerThatEndsAtOnceClosesTheWindowCleanly)
{
    worker->FreeOnTerminate = true;
    int handler_runs = 0;
    bool cancelled_seen = true;
    QPointer<TProgressDlg> window = dlg;
    worker->OnTerminate = [&](QObject* sender) {
        ++handler_runs;
        EXPECT_EQ(sender, worker.data());
        ASSERT_FALSE(window.isNull());
        cancelled_seen = window->cancelled;
        window->close();
    };
    // Terminating before Resume makes the first Step end the worker without Cancel, so cancelled
    // stays false.
    worker->Terminate();
    worker->Resume();
    worker->Step();
    if (GetParam().handler_before_loop) {
        ASSERT_TRUE(WaitFor([&] { return handler_runs == 1; }));
    }
    // This script runs the dialog's real modal loop instead of returning a scripted answer.
    ui->dialog_scripts.push_back(testing_support::RunRealModal);
    // Whichever way the handler's close meets the loop, runModal must return mrCancel and must not
    // block.
    EXPECT_EQ(platform::ui().runModal(*dlg), platform::mrCancel);
    EXPECT_EQ(handler_runs, 1);
    EXPECT_FALSE(cancelled_seen);
    EXPECT_TRUE(window.isNull()); // freed itself on closing
    // Exactly one dialog, the progress window, went through the ui layer.
    EXPECT_EQ(ui->dialogs, std::vector<QString>{QStringLiteral("TProgressDlg")});
    ASSERT_TRUE(WaitFor([&] { return worker.isNull(); })); // freed itself after its handler
}

INSTANTIATE_TEST_SUITE_P(Run, ImmediateFinish,
                         testing::Values(ImmediateFinishCase{"handler inside the loop", false},
                                         ImmediateFinishCase{"handler before the loop", true}),
                         [](const testing::TestParamInfo<ImmediateFinishCase>& info) {
                             // These names identify the two cases in the gtest output.
                             return info.param.handler_before_loop ? std::string("HandlerBeforeLoop")
                                                                   : std::string("HandlerInsideLoop");
                         });

namespace {

// Moves the bar through positions and checks where it comes to rest; 0 when
// all held, else 10 + the step.
int TrackBarSteps(TProgressDlg& dlg, bool privileged)
{
    // Each entry gives a bar position plus where the bar and its label must rest for an
    // unprivileged user. Positions that rest at 4 show a refused raise returning the bar to
    // "Normal".
    struct Step {
        int position;
        int unprivileged_rest;
        const char* unprivileged_name;
    };
    const Step steps[] = {
        {6, 4, "Normal"}, {2, 2, "Lowest"}, {7, 4, "Normal"}, {1, 1, "Idle"}, {5, 4, "Normal"}, {3, 3, "Below Normal"},
    };
    const char* names[] = {"Idle", "Lowest", "Below Normal", "Normal", "Above Normal", "Highest", "Time Critical"};
    for (int i = 0; i < int(std::size(steps)); ++i) {
        const Step& step = steps[i];
        dlg.TrackBar->setValue(step.position);
        // A privileged run keeps each requested position. For example, moving to 7 rests at 7 with
        // the label "Time Critical".
        const int rest = privileged ? step.position : step.unprivileged_rest;
        const char* name = privileged ? names[step.position - 1] : step.unprivileged_name;
        // The priority enum's value must equal the position minus 1. For example, position 3 gives
        // 2 (Lower).
        if (dlg.TrackBar->value() != rest || dlg.Label3->text() != QString::fromLatin1(name) ||
            static_cast<int>(dlg.worker->Priority()) != rest - 1)
            return 10 + i;
    }
    return 0;
}

} // namespace

TEST_F(ProgressDlgTest, TrackBarSnapsBackToTheLevelInForceForAnOrdinaryUser)
{
    // When not root, the run happens once, with whatever raise permission the user has.
    if (geteuid() != 0) {
        EXPECT_EQ(TrackBarSteps(*dlg, platform::LowestNiceAllowed() <= -15), 0);
        return;
    }
    EXPECT_EQ(TrackBarSteps(*dlg, true), 0);
    // The bar is reset to Normal, so the run as an ordinary user starts from position 4 like a
    // fresh dialog.
    dlg->TrackBar->setValue(4);
    const int code = testing_support::RunAsOrdinaryUser([&] { return TrackBarSteps(*dlg, false); }, 30);
    EXPECT_EQ(code, 0); // 10 + step: the bar or its label shows another level
}
