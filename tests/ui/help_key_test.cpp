// F1: the topic of a dialog that has one (the same as its Help button), the
// book's contents everywhere else.
#include "support/AppFixture.h"

#include "app/AboutDlg.h"
#include "operations/FilterDialogs.h"
#include "operations/StereoImageDlg.h"
#include "stereo/StereoHMDlg.h"
#include "texture/GLCMDlg.h"
#include "viewer/HMOptionsDlg.h"
#include "viewer/StatisticsDlg.h"
#include "workspace/ImageForm.h"
#include "workspace/LoadSelectionDlg.h"
#include "workspace/NewImageDlg.h"
#include "workspace/SetScaleDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using testing_support::AppFixture;

namespace {

// Presses F1 where the keyboard focus is in `window`.
void PressF1(QWidget& window)
{
    // Key events go to the active window, so the test waits until activation has taken effect.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focus = QApplication::focusWidget();
    // F1 goes to the focus widget only if it belongs to this window, and to the window itself
    // otherwise.
    QTest::keyClick(focus && focus->window() == &window ? focus : &window, Qt::Key_F1);
}

} // namespace

TEST_F(AppFixture, F1InTheFrameAndInItsChildrenShowsTheContents)
{
    PressF1(*main_form);
    // F1 in the frame asks for topic 2.
    EXPECT_EQ(ui->help_contexts, std::vector<int>{2});

    TImageForm* form = ShowPicture(Magick::Image(Magick::Geometry(40, 30), Magick::Color("white")), "white.png");
    // Even with focus inside a picture window, F1 pressed on the frame asks for the same topic 2.
    form->PictureControl()->setFocus();
    ui->help_contexts.clear();
    PressF1(*main_form);
    EXPECT_EQ(ui->help_contexts, std::vector<int>{2});
}

TEST_F(AppFixture, F1InADialogAsksForWhatItsHelpButtonAsksOrForTheContents)
{
    struct Case {
        const char* dialog;
        std::function<platform::ParamDialog*()> make;
        int context;
    };
    // Each row gives a dialog, its factory and the topic expected from F1; the three dialogs
    // without a Help button expect the frame's topic 2.
    const Case cases[] = {
        {"Adaptive threshold", [] { return new TAdaptThresDlg; }, 1},
        {"Blur", [] { return new TBlurDlg; }, 3},
        {"Contrast", [] { return new TContrastDlg; }, 4},
        {"Find edges", [] { return new TFindEdgesDlg; }, 7},
        {"Median", [] { return new TMedianDlg; }, 10},
        {"Sharpen", [] { return new TSharpenDlg; }, 15},
        {"Threshold", [] { return new TThresholdDlg; }, 16},
        {"Stereo anaglyph", [] { return new TStereoImageDlg; }, 28},
        {"Statistics", [] { return new TStatisticsDlg; }, 29},
        {"Texture analyzer", [] { return new TGLCMDlg; }, 30},
        {"Set Scale", [] { return new TSetScaleDlg; }, 31},
        {"Load Selection", [] { return new TLoadSelectionDlg; }, 39},
        {"Height map options", [] { return new THMOptionsDlg; }, 40},
        {"Calculate Height Map", [] { return new TStereoHMDlg; }, 42},
        {"New Image (no Help button)", [] { return new TNewImageDlg; }, 2},
        {"Rotate (no Help button)", [] { return new TRotateDlg; }, 2},
        {"Resize (no Help button)", [] { return new TResizeDlg; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        // Each dialog is deleted at the end of its pass through the loop.
        std::unique_ptr<platform::ParamDialog> dialog(c.make());
        dialog->show();
        // Typed values stay, as with the Help button.
        auto* field = dialog->findChild<QLineEdit*>();
        if (field) {
            field->setFocus();
            QTest::keyClicks(field, "7");
        }
        const QString typed = field ? field->text() : QString();
        ui->help_contexts.clear();
        PressF1(*dialog);
        EXPECT_EQ(ui->help_contexts, std::vector<int>{c.context});
        EXPECT_TRUE(dialog->isVisible());
        if (field) {
            EXPECT_EQ(field->text(), typed);
        }
        // The same topic as the dialog's Help button.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() != "Help") continue;
            ui->help_contexts.clear();
            button->click();
            EXPECT_EQ(ui->help_contexts, std::vector<int>{c.context}) << "the Help button asks for another topic";
        }
    }
}

TEST_F(AppFixture, F1InADialogWithoutATopicShowsTheContentsWhileItRuns)
{
    TAboutDlg about;
    // The zero-delay timer fires inside the modal loop that execDialog starts, which is the only
    // place the key can be pressed while the dialog runs.
    QTimer::singleShot(0, &about, [&] {
        PressF1(about);
        about.reject();
    });
    platform::execDialog(about);
    EXPECT_EQ(ui->help_contexts, std::vector<int>{2});

    // Run once more: still one key, not two that cancel each other.
    ui->help_contexts.clear();
    // The same dialog object is run again, so any set-up that each run repeats on it would double
    // the help requests.
    QTimer::singleShot(0, &about, [&] {
        PressF1(about);
        about.reject();
    });
    platform::execDialog(about);
    EXPECT_EQ(ui->help_contexts, std::vector<int>{2});
}
