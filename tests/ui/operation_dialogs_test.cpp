// The parameter dialogs of the image commands: captions, fields, defaults,
// filters and limits, Help contexts, tab order and the focus at opening.
#include "support/AppFixture.h"

#include "operations/FilterDialogs.h"
#include "operations/StereoImageDlg.h"
#include "workspace/ImageForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using testing_support::AppFixture;

namespace {

// One line edit of a dialog and the label that names it. The first two members are the object
// names used to find both controls, label_text and text are the label's caption and the edit's
// text at opening, and longest is the limit that the second test checks by typing.
struct Field {
    const char* edit;
    const char* label;
    const char* label_text;
    const char* text;
    // The longest text the keyboard gives, typed from empty; 0: unfiltered.
    int longest;
};

// One operation dialog as both tests expect it. It holds a factory for a fresh instance, the
// meta-object class name, the window title and the object name of a widget that only has to exist.
// It also holds the fields, the Help button and context, and the tab cycle.
struct DialogCase {
    std::function<std::unique_ptr<QDialog>()> make;
    const char* class_name;
    const char* caption;
    const char* bevel;
    std::vector<Field> fields;
    const char* help; // the Help button's name, or null
    // The single Help context that clicking Help must record; it is 0 and never read when help is
    // null.
    int context;
    std::vector<const char*> tab_order; // the first has the focus
};

// Builds a factory so that each check gets its own freshly built dialog. Dialog must be
// default-constructible and derive from QDialog for the unique_ptr to convert.
template <class Dialog>
std::function<std::unique_ptr<QDialog>()> Make()
{
    return [] { return std::make_unique<Dialog>(); };
}

const std::vector<DialogCase>& Dialogs()
{
    // Built once on first call and shared by both tests. In TRotateDlg and TResizeDlg the tab
    // order starts at OKBtn, so the OK button, not an edit, has the focus at opening.
    static const std::vector<DialogCase> cases = {
        {Make<TFindEdgesDlg>(), "TFindEdgesDlg", "Find edges", "Bevel1", {{"Edit1", "Label1", "Radius:", "1", 2}},
         "Button1", 7, {"Edit1", "OKBtn", "CancelBtn", "Button1"}},
        {Make<TMedianDlg>(), "TMedianDlg", "Median Filter", "Bevel2", {{"Edit1", "Label1", "Radius:", "1", 2}},
         "Button1", 10, {"Edit1", "OKBtn", "CancelBtn", "Button1"}},
        {Make<TAdaptThresDlg>(), "TAdaptThresDlg", "Adaptive threshold", "Bevel1",
         {{"Edit1", "Label3", "Width:", "0", 3}, {"Edit2", "Label1", "Height:", "0", 3}, {"Edit3", "Label2", "Offset:", "0", 3}},
         "Button1", 1, {"Edit1", "Edit2", "Edit3", "OKBtn", "CancelBtn", "Button1"}},
        {Make<TBlurDlg>(), "TBlurDlg", "Blur", "Bevel1", {{"Edit1", "Label3", "Radius:", "0", 5}}, "Button1", 3,
         {"Edit1", "OKBtn", "CancelBtn", "Button1"}},
        {Make<TContrastDlg>(), "TContrastDlg", "Contrast", "Bevel1", {{"Edit1", "Label3", "Sharpen:", "0", 3}}, "Button1",
         4, {"Edit1", "OKBtn", "CancelBtn", "Button1"}},
        {Make<TSharpenDlg>(), "TSharpenDlg", "Sharpen", "Bevel1",
         {{"Edit1", "Label3", "Radius:", "1", 5}, {"Edit2", "Label1", "Sigma:", "0.5", 0}}, "Button1", 15,
         {"Edit1", "Edit2", "OKBtn", "CancelBtn", "Button1"}},
        {Make<TThresholdDlg>(), "TThresholdDlg", "Threshold", "Bevel1", {{"Edit1", "Label3", "Threshold:", "0", 5}},
         "Button3", 16, {"Edit1", "OKBtn", "CancelBtn", "Button3"}},
        {Make<TRotateDlg>(), "TRotateDlg", "Rotate Image", "Bevel1", {{"Edit1", "Label3", "Rotation angle:", "0", 6}},
         nullptr, 0, {"OKBtn", "CancelBtn", "Edit1"}},
        {Make<TResizeDlg>(), "TResizeDlg", "Resize image", "Bevel1",
         {{"Edit1", "Label3", "Width:", "0", 4}, {"Edit2", "Label1", "Height:", "0", 4}},
         nullptr, 0, {"OKBtn", "CancelBtn", "Edit1", "Edit2"}},
    };
    return cases;
}

// Searches every descendant by object name and gives null when no child of that name and type
// exists.
template <class T>
T* Child(QDialog& dialog, const char* name)
{
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

TEST_F(AppFixture, OperationDialogsDescribeTheirFields)
{
    for (const DialogCase& c : Dialogs()) {
        // One test walks all nine dialogs, so each failure is labelled with the dialog it came
        // from.
        SCOPED_TRACE(c.class_name);
        std::unique_ptr<QDialog> dialog = c.make();
        EXPECT_STREQ(dialog->metaObject()->className(), c.class_name);
        EXPECT_EQ(dialog->windowTitle(), c.caption);
        EXPECT_NE(Child<QWidget>(*dialog, c.bevel), nullptr);
        for (const Field& f : c.fields) {
            auto* edit = Child<QLineEdit>(*dialog, f.edit);
            auto* label = Child<QLabel>(*dialog, f.label);
            ASSERT_NE(edit, nullptr) << f.edit;
            ASSERT_NE(label, nullptr) << f.label;
            EXPECT_EQ(edit->text(), f.text) << f.edit;
            EXPECT_EQ(label->text(), f.label_text) << f.label;
            // The buddy makes the label's mnemonic move the focus into its edit.
            EXPECT_EQ(label->buddy(), edit) << f.label;
        }
        auto* ok = Child<QPushButton>(*dialog, "OKBtn");
        auto* cancel = Child<QPushButton>(*dialog, "CancelBtn");
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(cancel->text(), "Cancel");
        const auto buttons = dialog->findChildren<QPushButton*>();
        // Only OK and Cancel, plus Help where c.help is set; any further push button fails the
        // count.
        EXPECT_EQ(buttons.size(), c.help ? 3 : 2);

        // The focus is settled only once the dialog is shown and its events are processed.
        dialog->show();
        ProcessEvents();
        // Tab order, starting from the control that has the focus at opening.
        std::vector<QString> order{dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString()};
        for (std::size_t i = 0; i < c.tab_order.size(); ++i) {
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            order.push_back(dialog->focusWidget()->objectName());
        }
        std::vector<QString> expected(c.tab_order.begin(), c.tab_order.end());
        expected.push_back(c.tab_order.front());
        EXPECT_EQ(order, expected);

        if (c.help) {
            auto* help = Child<QPushButton>(*dialog, c.help);
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->text(), "Help");
            // Only the context from this click may be recorded, so exactly one entry is expected.
            ui->help_contexts.clear();
            help->click();
            EXPECT_EQ(ui->help_contexts, std::vector<int>{c.context});
            EXPECT_TRUE(dialog->isVisible()) << "Help keeps the dialog open";
        }
        dialog->close();
    }
}

// Every field gets a fresh dialog. Typing twelve digits into the cleared edit shows the length
// limit: with longest 2, "12" is kept. Typing "1a.-2" then shows which characters the edit
// accepts.
TEST_F(AppFixture, OperationDialogFieldsKeepToTheirCharactersAndLength)
{
    for (const DialogCase& c : Dialogs()) {
        for (const Field& f : c.fields) {
            SCOPED_TRACE(std::string(c.class_name) + " " + f.edit);
            std::unique_ptr<QDialog> dialog = c.make();
            auto* edit = Child<QLineEdit>(*dialog, f.edit);
            edit->clear();
            QTest::keyClicks(edit, "123456789012");
            if (f.longest == 0) EXPECT_EQ(edit->text(), "123456789012"); // the sigma takes anything
            else EXPECT_EQ(edit->text(), QStringLiteral("123456789012").left(f.longest));
            edit->clear();
            QTest::keyClicks(edit, "1a.-2");
            // Blur, Threshold and Sharpen's radius accept a decimal point. Sharpen's sigma has
            // longest 0, so the unfiltered branch takes it first.
            const bool decimal = c.class_name == std::string("TBlurDlg") || c.class_name == std::string("TThresholdDlg") ||
                                 (c.class_name == std::string("TSharpenDlg") && f.longest > 0);
            const bool is_signed = c.class_name == std::string("TRotateDlg");
            // From "1a.-2", the signed rotation angle drops only the letter and gives "1.-2".
            // Decimal fields also drop the sign and give "1.2", and the other fields keep the
            // digits "12".
            const char* expected = f.longest == 0 ? "1a.-2" : is_signed ? "1.-2" : decimal ? "1.2" : "12";
            EXPECT_EQ(edit->text(), expected);
        }
    }
}

TEST_F(AppFixture, AnaglyphDialogListsTheImageWindowsInBothChoosers)
{
    {
        // With no image windows open, neither chooser has a selection, and each still shows
        // "Choose image".
        TStereoImageDlg empty;
        EXPECT_EQ(empty.windowTitle(), "Make stereo anaglyph");
        EXPECT_EQ(empty.ComboImageLeft->currentIndex(), -1);
        EXPECT_EQ(empty.ComboImageLeft->currentText(), "Choose image");
        EXPECT_EQ(empty.ComboImageRight->currentText(), "Choose image");
        EXPECT_EQ(empty.EditResult->text(), "Result");
        EXPECT_EQ(empty.Label1->text(), "Left Image:");
        EXPECT_EQ(empty.Label2->text(), "Right Image:");
        EXPECT_EQ(empty.Label3->text(), "Result:");
        empty.show();
        ProcessEvents();
        EXPECT_EQ(empty.focusWidget(), empty.ComboImageLeft);
        // help_contexts is not cleared here, so the exact match also requires that nothing earlier
        // in this test recorded a context.
        empty.Button3->click();
        EXPECT_EQ(ui->help_contexts, std::vector<int>{28});
    }
    // Each window gets a 4 x 4 white image and a title, with events processed after each. As a
    // result "second" is the window added last.
    for (const char* title : {"first", "second"}) {
        auto* form = new TImageForm();
        main_form->AddChild(form);
        form->image = Magick::Image(Magick::Geometry(4, 4), Magick::Color("white"));
        form->ResetSelectionMask();
        form->SetTitle(title);
        ProcessEvents();
    }
    // The dialog is built after both windows exist. Both choosers list the same two windows and
    // select the first item.
    TStereoImageDlg dialog;
    for (QComboBox* box : {dialog.ComboImageLeft, dialog.ComboImageRight}) {
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->currentIndex(), 0);
        // The most recently focused window comes first.
        EXPECT_EQ(box->itemText(0), "second");
        EXPECT_EQ(box->itemText(1), "first");
    }
}
