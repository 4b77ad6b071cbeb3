/*
 * Tests the height map options dialog against a fake view that records every ratio, step and zoom
 * handed to it. Each test queues a script on the fixture's ui that acts as the user inside the
 * dialog and returns its result; RunOptionsCommand then opens the dialog on the view, and the
 * recorded vectors afterwards show what was previewed or applied. view.Forget() is called in
 * scripts so that later checks see only what happens after it. Message boxes and help requests are
 * collected by ui rather than shown.
 */
#include "support/AppFixture.h"
#include "support/FakeHeightMapView.h"
#include "viewer/HMOptionsDlg.h"
#include "viewer/HeightMapView.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <vector>

using testing_support::AppFixture;
using testing_support::FakeHeightMapView;

namespace {

// The scripts receive a plain QDialog; the cast holds only because every dialog opened here is a
// THMOptionsDlg, as the dialogs list in the first test confirms.
THMOptionsDlg& Dlg(QDialog& d) { return static_cast<THMOptionsDlg&>(d); }

// Goes through key events, so the field's input filter sees every key, unlike setText, which puts
// a whole text in at once.
void Retype(QLineEdit* edit, const char* text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Sends only the focus-out event without moving focus; the reason matters, because the dialog
// treats a window change differently from a Tab away.
void LeaveField(QWidget* field, Qt::FocusReason reason = Qt::TabFocusReason)
{
    QFocusEvent out(QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(field, &out);
}

class HMOptions : public AppFixture {};

} // namespace

TEST_F(HMOptions, OpensWithTheViewsSettingsAndPreviewsThemAsItOpens)
{
    // Computed in double and then rounded to float, which lands just below 0.9; the case expects
    // position 89, not 90.
    const float wheel_down = static_cast<float>(1.0f - 0.1);
    // ratios and zooms are the previews the view should record while the dialog opens, with one
    // step recorded per zoom.
    struct Case {
        float ratio; int step; float zoom;
        int position; const char* label; const char* edit2; const char* edit3;
        std::vector<float> ratios; std::vector<float> zooms;
    };
    for (const Case& c : {
             Case{1.0f, 3, 1.0f, 100, "100%", "3", "1", {1.0f}, {1.0f}},
             // The track bar moves while the dialog opens: one more preview.
             Case{1.0f, 3, 3.4f, 300, "300%", "3", "1", {1.0f, 1.0f}, {3.0f, 3.0f}},
             Case{1.0f, 3, 0.7f, 69, "69%", "3", "1", {1.0f, 1.0f}, {0.69f, 0.69f}},
             Case{1.0f, 3, 0.05f, 10, "10%", "3", "1", {1.0f, 1.0f}, {0.1f, 0.1f}},
             Case{1.0f, 3, wheel_down, 89, "89%", "3", "1", {1.0f, 1.0f}, {0.89f, 0.89f}},
             Case{50.0f / 37.0f, 7, 1.0f, 100, "100%", "7", "1.35135138034821", {50.0f / 37.0f}, {1.0f}},
             Case{0.8715595f, 12, 1.0f, 100, "100%", "12", "0.871559500694275", {0.8715595f}, {1.0f}},
             // Exactly 8 characters: refused by the field's filter, so left as it is.
             Case{0.015625f, 3, 1.0f, 100, "100%", "3", "", {}, {1.0f}},
         }) {
        FakeHeightMapView view(c.ratio, c.step, c.zoom);
        // Captures the case and view by reference and returns Cancel, so the records hold only
        // what opening the dialog applied.
        ui->dialog_scripts.push_back([&](QDialog& d) {
            THMOptionsDlg& dlg = Dlg(d);
            EXPECT_EQ(dlg.windowTitle(), "Height map options");
            EXPECT_EQ(dlg.TrackBar1->value(), c.position);
            EXPECT_EQ(dlg.Label4->text(), c.label);
            // Edit3 shows the float ratio's exact double value to 15 significant digits, for
            // example 1.35135138034821 rather than 50/37 itself.
            EXPECT_EQ(dlg.Edit2->text(), c.edit2);
            EXPECT_EQ(dlg.Edit3->text(), c.edit3);
            // Each field shows the start of its text, as a fresh field does.
            EXPECT_EQ(dlg.Edit2->cursorPosition(), 0);
            EXPECT_EQ(dlg.Edit3->cursorPosition(), 0);
            EXPECT_TRUE(dlg.TrackBar1->isEnabled() && dlg.Edit2->isEnabled() && dlg.Edit3->isEnabled());
            return platform::mrCancel;
        });
        RunOptionsCommand(&view);
        EXPECT_EQ(view.ratios, c.ratios) << "zoom " << c.zoom;
        EXPECT_EQ(view.zooms, c.zooms) << "zoom " << c.zoom;
        EXPECT_EQ(view.steps, std::vector<int>(c.zooms.size(), c.step));
    }
    // One dialog per case, eight in all.
    EXPECT_EQ(ui->dialogs, std::vector<QString>(8, "THMOptionsDlg"));
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(HMOptions, OkAppliesOnceMoreAndCancelKeepsWhatThePreviewApplied)
{
    FakeHeightMapView view(1.0f, 3, 1.0f);
    ui->dialog_scripts.push_back([&](QDialog& d) {
        // Forget drops the previews from opening, so the check below sees only what typing caused.
        view.Forget();
        Retype(Dlg(d).Edit3, "2.5");
        EXPECT_TRUE(view.ratios.empty());  // typing alone does not preview
        return platform::mrOk;
    });
    RunOptionsCommand(&view);
    // OK applies the typed ratio together with the unchanged step and zoom, once.
    EXPECT_EQ(view.ratios, std::vector<float>{2.5f});
    EXPECT_EQ(view.steps, std::vector<int>{3});
    EXPECT_EQ(view.zooms, std::vector<float>{1.0f});

    ui->dialog_scripts.push_back([&](QDialog& d) {
        Retype(Dlg(d).Edit2, "5");
        Dlg(d).TrackBar1->setValue(150);
        // Moving the ticked track bar has already previewed; forgetting that leaves only the
        // preview from leaving Edit2.
        view.Forget();
        LeaveField(Dlg(d).Edit2);
        return platform::mrCancel;
    });
    RunOptionsCommand(&view);
    // Cancel does not undo the preview: the view keeps step 5 and zoom 1.5.
    EXPECT_EQ(view.steps, std::vector<int>{5});
    EXPECT_EQ(view.zooms, std::vector<float>{1.5f});
    EXPECT_EQ(view.scale_value(), 1.5f);
    EXPECT_EQ(view.step_size(), 5);
}

TEST_F(HMOptions, TrackBarPreviewsEveryPositionOnlyWhilePreviewIsTicked)
{
    FakeHeightMapView view(1.0f, 3, 1.0f);
    ui->dialog_scripts.push_back([&](QDialog& d) {
        THMOptionsDlg& dlg = Dlg(d);
        view.Forget();
        // Each position previews on its own: 101, 102 and 103 give three zooms.
        for (int p = 101; p <= 103; ++p) dlg.TrackBar1->setValue(p);
        EXPECT_EQ(view.zooms, (std::vector<float>{1.01f, 1.02f, 1.03f}));
        EXPECT_EQ(dlg.Label4->text(), "103%");
        dlg.CheckBox1->setChecked(false);  // unticking applies nothing by itself
        view.Forget();
        dlg.TrackBar1->setValue(120);
        // With preview unticked, leaving a field previews nothing either.
        LeaveField(dlg.Edit3);
        EXPECT_EQ(dlg.Label4->text(), "120%");
        EXPECT_TRUE(view.zooms.empty() && view.ratios.empty() && view.steps.empty());
        return platform::mrOk;
    });
    RunOptionsCommand(&view);
    // OK still applies the zoom after preview was unticked.
    EXPECT_EQ(view.zooms, std::vector<float>{1.2f});
}

TEST_F(HMOptions, StepSizeKeepsTwoDigitsAndZeroIsNotApplied)
{
    FakeHeightMapView view(1.0f, 3, 1.0f);
    ui->dialog_scripts.push_back([&](QDialog& d) {
        THMOptionsDlg& dlg = Dlg(d);
        // With the caret after "3", typing "12" gives "31": the field takes two characters and
        // drops the third.
        dlg.Edit2->end(false);
        QTest::keyClicks(dlg.Edit2, "12");
        EXPECT_EQ(dlg.Edit2->text(), "31");
        QTest::keyClicks(dlg.Edit3, "x");
        EXPECT_EQ(dlg.Edit3->text(), "1");
        // A step of 0 and an empty ratio field are skipped silently on OK; neither raises a box.
        Retype(dlg.Edit2, "0");
        dlg.Edit3->clear();
        view.Forget();
        return platform::mrOk;
    });
    RunOptionsCommand(&view);
    // No step of 0 and no height ratio from an empty field; the zoom still goes.
    EXPECT_TRUE(view.steps.empty());
    EXPECT_TRUE(view.ratios.empty());
    EXPECT_EQ(view.zooms, std::vector<float>{1.0f});
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(HMOptions, FieldsThatAreNoNumberStopTheApplicationWithTheConversionError)
{
    // Ten to the fortieth is beyond the largest float, so it is refused even though it parses as a
    // double.
    const std::string huge = "1" + std::string(40, '0');  // a double, but beyond single precision
    // The counts show the order of application: the ratio goes first, then the step, then the
    // zoom, and the first failing conversion stops the rest.
    struct Case { std::string edit2, edit3; std::string message; size_t ratios, steps, zooms; };
    for (const Case& c : {
             Case{"3", "1.2.3", "'1.2.3' is not a valid floating point value", 0, 0, 0},
             Case{"3", ".", "'.' is not a valid floating point value", 0, 0, 0},
             Case{"3", huge, "'" + huge + "' is not a valid floating point value", 0, 0, 0},
             Case{"99999999999", "2", "'99999999999' is not a valid integer value", 1, 0, 0},
             Case{"", "2", "'' is not a valid integer value", 1, 0, 0},
         }) {
        FakeHeightMapView view(1.0f, 3, 1.0f);
        ui->boxes.clear();
        ui->dialog_scripts.push_back([&](QDialog& d) {
            // Pasted whole: the filter lets these through.
            Dlg(d).Edit2->setText(QString::fromStdString(c.edit2));
            Dlg(d).Edit3->setText(QString::fromStdString(c.edit3));
            EXPECT_EQ(Dlg(d).Edit3->text().toStdString(), c.edit3);
            view.Forget();
            return platform::mrOk;
        });
        RunOptionsCommand(&view);
        ASSERT_EQ(ui->boxes.size(), 1u) << c.edit3;
        EXPECT_EQ(ui->boxes[0].text.toStdString(), c.message);
        EXPECT_EQ(ui->boxes[0].icon, platform::BoxIcon::Stop);
        EXPECT_EQ(view.ratios.size(), c.ratios) << c.edit3;
        EXPECT_EQ(view.steps.size(), c.steps) << c.edit2;
        EXPECT_EQ(view.zooms.size(), c.zooms) << c.edit2;
        // The ratio 2 reaches the view only in the cases whose failure lies in the step field.
        EXPECT_EQ(view.height_ratio(), c.ratios ? 2.0f : 1.0f);
    }
}

TEST_F(HMOptions, AFailedPreviewLeavesTheDialogOpenAndDeactivationIsNoExit)
{
    FakeHeightMapView view(1.0f, 3, 1.0f);
    ui->dialog_scripts.push_back([&](QDialog& d) {
        THMOptionsDlg& dlg = Dlg(d);
        dlg.Edit3->setText("1.2.3");
        view.Forget();
        LeaveField(dlg.Edit3, Qt::ActiveWindowFocusReason);  // a box or help took the window
        EXPECT_TRUE(ui->boxes.empty());
        // A Tab away does preview: the conversion fails, one box is shown and the text is left as
        // typed.
        LeaveField(dlg.Edit3);
        EXPECT_EQ(ui->boxes.size(), 1u);
        EXPECT_TRUE(view.ratios.empty() && view.zooms.empty());
        EXPECT_EQ(dlg.Edit3->text(), "1.2.3");
        dlg.Edit3->setText("4");
        // Once corrected, the next focus-out previews the new ratio.
        LeaveField(dlg.Edit3);
        EXPECT_EQ(view.ratios, std::vector<float>{4.0f});
        return platform::mrCancel;
    });
    RunOptionsCommand(&view);
    // Cancel adds no box of its own.
    EXPECT_EQ(ui->boxes.size(), 1u);
}

TEST_F(HMOptions, HelpOpensContext40AndTheDialogStaysOpen)
{
    FakeHeightMapView view(1.0f, 3, 1.0f);
    THMOptionsDlg dlg;
    // Binds the dialog to the view directly and shows it without a modal loop, so the test clicks
    // and presses keys itself.
    dlg.LoadFrom(&view);
    dlg.show();
    QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    EXPECT_EQ(ui->help_contexts, std::vector<int>{40});
    EXPECT_TRUE(dlg.isVisible());
    // Escape rejects the dialog.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(HMOptions, FormDefaultsAndTabOrder)
{
    THMOptionsDlg dlg;
    EXPECT_EQ(dlg.TrackBar1->minimum(), 10);
    EXPECT_EQ(dlg.TrackBar1->maximum(), 300);
    EXPECT_EQ(dlg.TrackBar1->value(), 100);
    EXPECT_EQ(dlg.TrackBar1->tickInterval(), 1);
    EXPECT_EQ(dlg.TrackBar1->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(dlg.Label4->text(), "100%");
    EXPECT_TRUE(dlg.CheckBox1->isChecked());
    EXPECT_TRUE(dlg.OKBtn->isDefault());
    const std::vector<QWidget*> order = {dlg.TrackBar1, dlg.Edit2, dlg.Edit3, dlg.CheckBox1,
                                         dlg.OKBtn, dlg.CancelBtn, dlg.Button1};
    // Walks the focus chain and skips widgets that take no Tab focus, such as labels, so each
    // listed widget must be the next Tab stop after the one before it.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next != order[i + 1] && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << i;
    }
    // Without a view the fields stay disabled and nothing is applied.
    dlg.LoadFrom(nullptr);
    EXPECT_FALSE(dlg.TrackBar1->isEnabled() || dlg.Edit2->isEnabled() || dlg.Edit3->isEnabled());
    // Applying with no view does nothing and raises no box.
    dlg.ApplyOptions();
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(HMOptions, NothingIsAppliedOnceTheViewIsGone)
{
    // The view goes with its 3-D window while the dialog is still open.
    auto* view = new FakeHeightMapView(1.0f, 3, 1.0f);
    // The QPointer turns null when the view is deleted, which proves the script's delete happened.
    QPointer<FakeHeightMapView> alive(view);
    ui->dialog_scripts.push_back([&](QDialog&) {
        // Deleting the view inside the running dialog and answering OK checks that the dialog
        // applies nothing to it and shows no box.
        delete view;
        return platform::mrOk;
    });
    RunOptionsCommand(view);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(ui->boxes.empty());
}
