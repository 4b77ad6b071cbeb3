/*
 * Checks the 3-D height-map window and its statistics dialog from outside. Each test builds the
 * window inside the main window, then inspects the FakeHeightMapView that the fixture's factory
 * made for it. Answers queued on ui->dialog_scripts are taken in order by the dialogs the window
 * opens. The ui object records dialog class names, message boxes and help contexts for the checks.
 * Wheel events go to the view's widget when a view exists and to the form's client widget
 * otherwise, so the same helper also serves the no-view case.
 */
#include "support/AppFixture.h"
#include "support/FakeHeightMapView.h"

#include "viewer/OGLHMForm.h"
#include "viewer/StatisticsDlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using testing_support::AppFixture;
using testing_support::FakeHeightMapView;
using testing_support::FakeViewFactory;

namespace {

// Fixture whose views member counts the views made while a test runs and hands back the latest
// through Last().
class ViewerWindows : public AppFixture {
protected:
    // A 3-D window shown in the main window, as the scan's completion makes it.
    TOGLHMForm* Make3DWindow()
    {
        // Built the same way in every test, so the tests that check the main window's actions see
        // the effect of its activation.
        auto* form = new TOGLHMForm();
        main_form->AddChild(form);
        // Lets queued events run before a test reads sizes, the caption or the main window's Save
        // actions.
        ProcessEvents();
        return form;
    }

    static void Wheel(TOGLHMForm* form, int angle)
    {
        // The pixel delta is empty and only the angle delta carries the turn; 120 is one standard
        // wheel notch in Qt's eighths of a degree.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // When the factory made no view there is no view widget, so the event goes to the client
        // area instead.
        QApplication::sendEvent(form->View() ? form->View()->Widget() : form->widget(), &event);
    }

    FakeViewFactory views;
};

} // namespace

TEST_F(ViewerWindows, ThreeDWindowHostsTheViewWithItsMenuAndCaption)
{
    TOGLHMForm* form = Make3DWindow();
    // The class name comes from the platform layer, not from Qt's meta-object.
    EXPECT_EQ(platform::ClassName(form), "TOGLHMForm");
    // The plain caption holds only until a title and an area are set.
    EXPECT_EQ(form->windowTitle(), "Height map");
    EXPECT_EQ(form->size(), QSize(508, 434));
    ASSERT_EQ(views.made, 1);
    FakeHeightMapView* view = views.Last();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(form->View(), view);
    EXPECT_EQ(view->parentWidget(), form->widget());
    EXPECT_EQ(form->widget()->size(), view->size());  // the view fills the client area

    const QList<QAction*> items = form->PopupMenu1->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Options...");
    EXPECT_EQ(items[1]->text(), "Statistics...");

    // The caption is assembled as "Height Map - <title> - Area: <area text>", with the area text
    // passed through unchanged.
    form->title = "Result";
    form->SetAreaCaption(QString::fromUtf8("1234.567 pixels\u00B2"));
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 1234.567 pixels\u00B2"));
}

TEST_F(ViewerWindows, RightClickOverTheViewOpensThePopUpMenu)
{
    TOGLHMForm* form = Make3DWindow();
    // The global position is mapped from the same local point, so the menu opens where the click
    // landed.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), views.Last()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(views.Last(), &event);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    // Hidden here so the popup does not stay open into the next test.
    form->PopupMenu1->hide();
}

TEST_F(ViewerWindows, WheelZoomsTheViewInSinglePrecisionSteps)
{
    TOGLHMForm* form = Make3DWindow();
    FakeHeightMapView* view = views.Last();
    Wheel(form, 120);
    // The sum 1.0f + 0.1 is worked out in double and then rounded to float, which matches the
    // view's single-precision step exactly, so EXPECT_EQ can be used.
    EXPECT_EQ(view->scale_value(), static_cast<float>(1.0f + 0.1));
    Wheel(form, -120);
    EXPECT_NEAR(view->scale_value(), 1.0, 1e-6);
    // Finer wheels add up to whole notches.
    Wheel(form, 60);
    EXPECT_NEAR(view->scale_value(), 1.0, 1e-6);
    Wheel(form, 60);
    EXPECT_NEAR(view->scale_value(), 1.1, 1e-6);
    // Down to just below 0.1, then no further, however far the wheel turns.
    view->Setscale_value(1.0f);
    for (int i = 0; i < 15; ++i) Wheel(form, -120);
    EXPECT_LT(view->scale_value(), 0.1);
    EXPECT_NEAR(view->scale_value(), 0.0999999, 1e-7);
    // The single-precision 0.1 lies above the double 0.1: one more step.
    view->Setscale_value(0.1f);
    Wheel(form, -240);
    EXPECT_NEAR(view->scale_value(), 1.49e-9, 0.01e-9);
}

TEST_F(ViewerWindows, WithoutAViewTheWindowStillWorks)
{
    // With a factory that returns null, every view-dependent path in the window has to tolerate a
    // missing view.
    SetHeightMapViewFactory([](QWidget*) -> IHeightMapView* { return nullptr; });  // no view can be made
    TOGLHMForm* form = Make3DWindow();
    EXPECT_EQ(form->View(), nullptr);
    Wheel(form, 120);
    Wheel(form, -120);
    // Two OK answers, one for the Options dialog and one for the Statistics dialog.
    for (int i = 0; i < 2; ++i) ui->dialog_scripts.push_back([](QDialog&) { return platform::mrOk; });
    form->Options1->trigger();
    form->Statistics1->trigger();
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"THMOptionsDlg", "TStatisticsDlg"}));
    // No message box is shown for the missing view.
    EXPECT_TRUE(ui->boxes.empty());
    // QPointer turns null once the window is deleted, and deletion is only expected after the
    // pending events have run.
    QPointer<TOGLHMForm> guard(form);
    form->close();
    ProcessEvents();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ViewerWindows, ActivationDisablesSaveAndSaveAs)
{
    // Enabled first, so only the 3-D window's activation can be what disables them.
    main_form->FileSave->setEnabled(true);
    main_form->SaveAs->setEnabled(true);
    Make3DWindow();
    EXPECT_FALSE(main_form->FileSave->isEnabled());
    EXPECT_FALSE(main_form->SaveAs->isEnabled());
}

TEST_F(ViewerWindows, StatisticsShowsTheReportInANewDialogEachTime)
{
    TOGLHMForm* form = Make3DWindow();
    // CRLF line breaks, as the report is stored.
    form->statistics = "Elapsed time: 3 s\r\nWindow: 16 x 16\r\n";
    std::vector<QString> shown;
    std::vector<int> lines;
    for (int i = 0; i < 2; ++i) {
        // Each script serves one showing and captures the result vectors by reference.
        ui->dialog_scripts.push_back([&](QDialog& dialog) {
            auto* memo = dialog.findChild<QPlainTextEdit*>("MemoStatistics");
            EXPECT_NE(memo, nullptr);
            // Cancels rather than dereferencing a missing memo, so the failure is reported without
            // crashing.
            if (!memo) return platform::mrCancel;
            EXPECT_TRUE(memo->isReadOnly());
            shown.push_back(memo->toPlainText());
            lines.push_back(memo->document()->blockCount());
            return platform::mrOk;
        });
    }
    form->Statistics1->trigger();
    form->Statistics1->trigger();
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TStatisticsDlg", "TStatisticsDlg"}));
    // CRLF becomes LF in the memo, and both showings hold the same text because each trigger
    // builds a new dialog.
    EXPECT_EQ(shown, (std::vector<QString>(2, "Elapsed time: 3 s\nWindow: 16 x 16\n")));
    EXPECT_EQ(lines, std::vector<int>(2, 3));  // two lines and the empty one after the last break
    // Every dialog shown was answered by a queued script.
    EXPECT_EQ(ui->unexpected_dialogs, 0);
}

TEST_F(ViewerWindows, ClosingOrDestroyingTheWindowUnlinksItOnce)
{
    // Runs once through close() and once through delete, because both paths must unlink.
    for (bool close_first : {true, false}) {
        TOGLHMForm* form = Make3DWindow();
        // The owner is a bare MdiChild that is deleted at the end of each pass.
        auto* owner = new platform::MdiChild();
        form->hm_link = owner;
        QSignalSpy unlinked(form, &TOGLHMForm::Unlinked);
        QPointer<TOGLHMForm> guard(form);
        if (close_first) {
            form->close();
            // close() emits Unlinked and clears the link at once, before the window is deleted.
            EXPECT_EQ(unlinked.count(), 1);
            EXPECT_TRUE(form->hm_link.isNull());
            ProcessEvents();  // the window goes at the next turn of the loop
            EXPECT_TRUE(guard.isNull());
            // The later deletion does not emit a second time.
            EXPECT_EQ(unlinked.count(), 1);
        } else {
            // Deleting without closing still unlinks, exactly once.
            delete form;
            EXPECT_EQ(unlinked.count(), 1);
        }
        delete owner;
    }
}

TEST_F(ViewerWindows, StatisticsDialogFrameAndKeys)
{
    TStatisticsDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Statistics");
    EXPECT_EQ(dialog.OKBtn->text(), "OK");
    EXPECT_TRUE(dialog.OKBtn->isDefault());
    EXPECT_EQ(dialog.Button3->text(), "Help");
    dialog.SetReport("line one\r\nline two");
    dialog.show();
    // Cancel is hidden while shown, yet it stays in the focus chain checked below.
    EXPECT_FALSE(dialog.CancelBtn->isVisible());
    EXPECT_EQ(dialog.Report(), "line one\nline two");
    // Tab order: OK, (hidden Cancel), the report, Help.
    EXPECT_EQ(dialog.OKBtn->nextInFocusChain(), dialog.CancelBtn);
    EXPECT_EQ(dialog.CancelBtn->nextInFocusChain(), dialog.MemoStatistics);

    // Esc on a button presses Help, which leaves the dialog open.
    for (QPushButton* button : {dialog.OKBtn, dialog.Button3}) {
        QTest::keyClick(button, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
    }
    // One help context is recorded per press, with the same topic each time.
    EXPECT_EQ(ui->help_contexts, (std::vector<int>{29, 29}));
    // Esc and Enter in the report do nothing.
    QTest::keyClick(dialog.MemoStatistics, Qt::Key_Escape);
    QTest::keyClick(dialog.MemoStatistics, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // Still two, so neither key in the memo reached the Help handler.
    EXPECT_EQ(ui->help_contexts.size(), 2u);
    // The Help button itself.
    dialog.Button3->click();
    EXPECT_EQ(ui->help_contexts.size(), 3u);
    EXPECT_TRUE(dialog.isVisible());
    // OK closes with OK.
    dialog.OKBtn->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ViewerWindows, StatisticsDialogClosesThroughItsCloseBox)
{
    TStatisticsDlg dialog;
    dialog.show();
    // Closing through the close box rejects the dialog and asks for no help.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(ui->help_contexts.empty());
}

TEST_F(ViewerWindows, OptionsOpensTheOptionsDialogForThisWindowsView)
{
    TOGLHMForm* form = Make3DWindow();
    // The step size is set on this window's own view, so Edit2 can show whether the dialog reads
    // from that view.
    views.Last()->Setstep_size(7);
    QString step_shown;
    ui->dialog_scripts.push_back([&](QDialog& dialog) {
        if (auto* edit = dialog.findChild<QLineEdit*>("Edit2")) step_shown = edit->text();
        // Cancel, so the dialog changes nothing on the view.
        return platform::mrCancel;
    });
    form->Options1->trigger();
    EXPECT_EQ(ui->dialogs, std::vector<QString>{"THMOptionsDlg"});
    EXPECT_EQ(step_shown, "7");
}
