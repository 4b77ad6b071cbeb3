/*
 * Tests the shared dialog conventions: the numeric field filter, from its bare rule through typed
 * keys, pastes and texts set in code; a parameter dialog's help, Enter and Esc and its modal run;
 * and the image choosers that list the workspace's image windows. The filter tests need no main
 * window; most others use AppFixture for its ScriptedUi and main form.
 */
#include "support/AppFixture.h"

#include "platform/ImageChooser.h"
#include "platform/MdiChild.h"
#include "platform/NumericEditFilter.h"
#include "platform/ParamDialog.h"
#include "platform/Ui.h"
#include "workspace/ImageForm.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using platform::FilterRefuses;
using testing_support::AppFixture;

TEST(NumericFilterRule, RefusesOutsideTheSetOrAtTheLimitExactly)
{
    struct Case { const char* text; const QString& set; int limit; bool refused; };
    // The rule looks only at each character and at the length: in these cases a text is refused
    // when a character is outside the set or its length equals the limit exactly, so "123" at
    // limit 3 is refused while "1234" passes, and "1.2.3" or "1-" pass because the order of
    // characters is never checked.
    for (const Case& c : {Case{"", platform::kDigitSet, 3, false}, Case{"12", platform::kDigitSet, 3, false},
                          Case{"123", platform::kDigitSet, 3, true}, Case{"1234", platform::kDigitSet, 3, false},
                          Case{"1a", platform::kDigitSet, 3, true}, Case{"1.5", platform::kDigitSet, 5, true},
                          Case{"1.5", platform::kDecimalSet, 6, false}, Case{"1.2.3", platform::kDecimalSet, 6, false},
                          Case{"-1", platform::kDecimalSet, 6, true}, Case{"1-", platform::kSignedDecimalSet, 7, false},
                          Case{"0.015625", platform::kDecimalSet, 8, true},
                          Case{"1.35135138034821", platform::kDecimalSet, 8, false},
                          Case{"1e-05", platform::kDecimalSet, 8, true}}) {
        EXPECT_EQ(FilterRefuses(c.text, c.set, c.limit), c.refused) << c.text << " limit " << c.limit;
    }
}

namespace {

// Two fields share one filter, so a keyless change in one field restores what a key saved in the
// other; only the first field has its own change handler, which records each text it finds.
struct FilteredPair : QWidget {
    FilteredPair()
    {
        filter = new platform::NumericEditFilter(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        filter->Attach(first, platform::kDigitSet, 3, [this] { seen_after.push_back(first->text()); });
        filter->Attach(second, platform::kDigitSet, 3);
    }
    platform::NumericEditFilter* filter;
    QLineEdit* first;
    QLineEdit* second;
    // The texts that the dialog's own change handler found.
    QStringList seen_after;
};

} // namespace

TEST(NumericFilter, KeepsTwoDigitsAndTheCaretWhenAThirdIsTyped)
{
    FilteredPair pair;
    QTest::keyClicks(pair.first, "12");
    pair.first->setCursorPosition(1);
    // The 7 at caret 1 would make "172", three characters at limit 3, so the filter restores "12"
    // and the caret that was before the key.
    QTest::keyClick(pair.first, Qt::Key_7);
    EXPECT_EQ(pair.first->text(), "12");
    EXPECT_EQ(pair.first->cursorPosition(), 1);
    // A letter is refused whatever the length, and the same text and caret come back.
    QTest::keyClick(pair.first, Qt::Key_A);
    EXPECT_EQ(pair.first->text(), "12");
    // The dialog's own handler runs after every change, restored or not, and
    // finds the restored text: once for the restoring change, once after it.
    EXPECT_EQ(pair.seen_after, QStringList({"1", "12", "12", "12", "12", "12"}));
}

TEST(NumericFilter, PastedLongTextPassesAndCodeSetTextsAreFiltered)
{
    FilteredPair pair;
    pair.first->setText("12345");  // longer than the limit: passes
    EXPECT_EQ(pair.first->text(), "12345");
    // A change without a key restores what the last key in either field saved.
    QTest::keyClicks(pair.second, "9");
    // The typed 9 saved the second field's text from before the key, the empty text, so the
    // refused "4x" in the first field becomes empty and the saved text stays empty.
    pair.first->setText("4x");
    EXPECT_EQ(pair.first->text(), "");
    EXPECT_EQ(pair.filter->saved_text, "");
    // Three digits at limit 3 are refused as a typed text would be, and the same saved empty text
    // comes back.
    pair.first->setText("123");
    EXPECT_EQ(pair.first->text(), "");
}

TEST(NumericFilter, TypedKeysAreKeptOrUndoneByTheFieldsRule)
{
    struct Case {
        const char* start;
        int caret;
        Qt::Key key;
        const QString& set;
        int limit;
        const char* text;
        int caret_after;
    };
    // Each case types one key at a set caret; a refused result puts back both the text and the
    // caret from before the key, as "12" with 7 at caret 1 shows, while a kept one leaves the
    // caret after the key. "1.." passes because only single characters are checked, not the
    // number's form.
    const Case cases[] = {
        {"12", 1, Qt::Key_7, platform::kDigitSet, 3, "12", 1},          // would reach the limit
        {"12", 2, Qt::Key_7, platform::kDigitSet, 4, "127", 3},         // below it
        {"12", 2, Qt::Key_A, platform::kDigitSet, 3, "12", 2},
        {"1", 1, Qt::Key_A, platform::kDigitSet, 5, "1", 1},
        {"15", 1, Qt::Key_Period, platform::kDigitSet, 5, "15", 1},
        {"1.5", 3, Qt::Key_Minus, platform::kDecimalSet, 6, "1.5", 3},  // no sign in a decimal field
        {"1.5", 0, Qt::Key_Minus, platform::kSignedDecimalSet, 7, "-1.5", 1},
        {"1.", 2, Qt::Key_Period, platform::kDecimalSet, 6, "1..", 3},  // single characters only
        {"1", 1, Qt::Key_Backspace, platform::kDigitSet, 3, "", 0},     // empty passes
        {"1234", 4, Qt::Key_Backspace, platform::kDigitSet, 3, "1234", 4}, // shrinking to the limit too
    };
    for (const Case& c : cases) {
        // A fresh owner, filter and field for each case, so no case can restore a text saved by an
        // earlier one.
        QWidget owner;
        auto* filter = new platform::NumericEditFilter(&owner);
        auto* edit = new QLineEdit(&owner);
        filter->Attach(edit, c.set, c.limit);
        edit->setText(c.start);
        edit->setCursorPosition(c.caret);
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(edit->text(), c.text) << c.start << " + key " << c.key;
        EXPECT_EQ(edit->cursorPosition(), c.caret_after) << c.start << " + key " << c.key;
    }
}

TEST(NumericFilter, KeyboardPasteOfALongNumberPassesAndOfALetterIsUndone)
{
    struct Case { const char* before; const char* pasted; const char* after; };
    // Ctrl+V arrives as a key, so the whole pasted result is judged: "123" on an empty field lands
    // exactly on limit 3 and is undone, "712a" holds a letter, while six or eleven digits are past
    // the limit and stay.
    for (const Case& c : {Case{"", "123456", "123456"}, Case{"", "123", ""}, Case{"7", "12a", "7"},
                          Case{"", "99999999999", "99999999999"}}) {
        FilteredPair pair;
        pair.first->setText(c.before);
        // end(false) puts the caret after the existing text without selecting it, so the paste
        // appends rather than replaces.
        pair.first->end(false);
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(pair.first, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(pair.first->text(), c.after) << "pasted " << c.pasted;
    }
}

namespace {

// A small ParamDialog with one field named Edit1, OK, Cancel and a help button for context 39,
// laid out by FinishLayout once every widget is added.
class SampleDialog : public platform::ParamDialog {
public:
    SampleDialog() : ParamDialog(QStringLiteral("Sample"))
    {
        edit = platform::MakeEdit(this, QStringLiteral("Edit1"));
        Body()->addWidget(edit);
        AddOkButton();
        AddCancelButton();
        help = AddHelpButton(39, QStringLiteral("Button1"));
        FinishLayout();
    }
    QLineEdit* edit;
    QPushButton* help;
};

} // namespace

TEST_F(AppFixture, HelpAsksForTheContextAndKeepsTheDialogOpenEscCancels)
{
    SampleDialog dialog;
    dialog.show();
    // ScriptedUi records the asked context in help_contexts instead of opening any help.
    QTest::mouseClick(dialog.help, Qt::LeftButton);
    EXPECT_EQ(ui->help_contexts, std::vector<int>{39});
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(HelpButton, AsksNothingOnceTheMainWindowIsGone)
{
    // A local ScriptedUi stands in for the fixture's, which would also make a main window.
    testing_support::ScriptedUi ui;
    // A main window made and destroyed at once leaves none, the case in which help must ask
    // nothing.
    delete new TMainForm();
    SampleDialog dialog;
    dialog.show();
    QTest::mouseClick(dialog.help, Qt::LeftButton);
    EXPECT_TRUE(ui.help_contexts.empty());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(AppFixture, ModalRunGivesOkForEnterAndCancelForEscAndTheCloseBox)
{
    struct Case { const char* what; std::function<void(SampleDialog&)> act; int result; };
    const Case cases[] = {
        {"Enter in a field", [](SampleDialog& d) { QTest::keyClick(d.edit, Qt::Key_Return); }, platform::mrOk},
        {"Esc in a field", [](SampleDialog& d) { QTest::keyClick(d.edit, Qt::Key_Escape); }, platform::mrCancel},
        {"close box", [](SampleDialog& d) { d.close(); }, platform::mrCancel},
    };
    for (const Case& c : cases) {
        SampleDialog dialog;
        // execDialog blocks in the dialog's modal loop, so the key or the close comes from a
        // zero-delay timer that fires inside that loop.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.edit->setFocus();
            c.act(dialog);
        });
        EXPECT_EQ(platform::execDialog(dialog), c.result) << c.what;
    }
    // None of these ways of closing asks for help.
    EXPECT_TRUE(ui->help_contexts.empty());
}

TEST_F(AppFixture, EnterPressesOk)
{
    SampleDialog dialog;
    dialog.show();
    // With the focus in the field, Return reaches the dialog as a user's typing would.
    dialog.edit->setFocus();
    QTest::keyClick(dialog.edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

namespace {

// A child window that is not an image window, with a fixed title, for checking that the choosers
// skip other kinds of children.
class NamedWindow : public platform::MdiChild {
public:
    explicit NamedWindow(QString t) : title(std::move(t)) {}
    QString GetTitle() const override { return title; }
    QString title;
};

} // namespace

TEST_F(AppFixture, ChooserListsOnlyImageWindowsMostRecentFirst)
{
    QComboBox empty;
    platform::MakeImageChooser(&empty);
    platform::FillImageChoosers(main_form->MDIChildren(), {&empty});
    // With no image window the chooser shows its "Choose image" prompt, selects no entry, and
    // ChosenWindow gives null.
    EXPECT_EQ(empty.currentText(), "Choose image");
    EXPECT_EQ(empty.currentIndex(), -1);
    EXPECT_EQ(platform::ChosenWindow(&empty), nullptr);

    // Not an image window by class name: never listed.
    auto* other = new NamedWindow("other");
    main_form->AddChild(other);
    ProcessEvents();
    QComboBox left, right;
    platform::MakeImageChooser(&left);
    platform::MakeImageChooser(&right);
    platform::FillImageChoosers(main_form->MDIChildren(), {&left, &right});
    EXPECT_EQ(left.count(), 0);
}

TEST_F(AppFixture, ChooserListsImageWindowsMostRecentlyFocusedFirstInEveryChooser)
{
    auto open = [this](const char* title) {
        auto* window = new TImageForm();
        window->SetTitle(title);
        main_form->AddChild(window);
        ProcessEvents();
        return window;
    };
    TImageForm* a = open("a.png");
    TImageForm* b = open("b.png");
    TImageForm* c = open("c.png");
    // Each new window was active in turn, then a is activated again, so the recency order is a, c,
    // b.
    main_form->MdiArea()->setActiveSubWindow(a);
    ProcessEvents();
    // Another kind of child, active last: skipped.
    main_form->AddChild(new NamedWindow("3-D view"));
    ProcessEvents();

    QComboBox left, right;
    platform::MakeImageChooser(&left);
    platform::MakeImageChooser(&right);
    platform::FillImageChoosers(main_form->MDIChildren(), {&left, &right});
    for (QComboBox* box : {&left, &right}) {
        ASSERT_EQ(box->count(), 3);
        EXPECT_EQ(box->itemText(0), "a.png");
        EXPECT_EQ(box->itemText(1), "c.png");
        EXPECT_EQ(box->itemText(2), "b.png");
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(platform::ChosenWindow(box), a);
    }
    right.setCurrentIndex(2);
    // Each entry maps back to its own window: index 2 of the shared order is b.
    EXPECT_EQ(platform::ChosenWindow(&right), b);
    // A text typed over the box names no window, even one of another entry.
    left.setEditText("c.pn");
    EXPECT_EQ(platform::ChosenWindow(&left), nullptr);
    // c is only opened to take its place in the order; the cast marks it as used on purpose.
    static_cast<void>(c);
}
