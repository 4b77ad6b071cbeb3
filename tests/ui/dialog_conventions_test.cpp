#include "support/AppFixture.h"

#include "platform/ImageChooser.h"
#include "platform/MdiChild.h"
#include "platform/NumericEditFilter.h"
#include "platform/ParamDialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using platform::FilterRefuses;
using testing_support::AppFixture;

TEST(NumericFilterRule, RefusesOutsideTheSetOrAtTheLimitExactly)
{
    struct Case { const char* text; const QString& set; int limit; bool refused; };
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

struct FilteredPair : QWidget {
    FilteredPair()
    {
        filter = new platform::NumericEditFilter(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        filter->Attach(first, platform::kDigitSet, 3, [this] { ++after_first; });
        filter->Attach(second, platform::kDigitSet, 3);
    }
    platform::NumericEditFilter* filter;
    QLineEdit* first;
    QLineEdit* second;
    int after_first = 0;
};

} // namespace

TEST(NumericFilter, KeepsTwoDigitsAndTheCaretWhenAThirdIsTyped)
{
    FilteredPair pair;
    QTest::keyClicks(pair.first, "12");
    pair.first->setCursorPosition(1);
    QTest::keyClick(pair.first, Qt::Key_7);
    EXPECT_EQ(pair.first->text(), "12");
    EXPECT_EQ(pair.first->cursorPosition(), 1);
    QTest::keyClick(pair.first, Qt::Key_A);
    EXPECT_EQ(pair.first->text(), "12");
    // The dialog's own handler runs after every change, restored or not.
    EXPECT_GE(pair.after_first, 4);
}

TEST(NumericFilter, PastedLongTextPassesAndCodeSetTextsAreFiltered)
{
    FilteredPair pair;
    pair.first->setText("12345");  // longer than the limit: passes
    EXPECT_EQ(pair.first->text(), "12345");
    // A change without a key restores what the last key in either field saved.
    QTest::keyClicks(pair.second, "9");
    pair.first->setText("4x");
    EXPECT_EQ(pair.first->text(), "");
    EXPECT_EQ(pair.filter->saved_text, "");
    pair.first->setText("123");
    EXPECT_EQ(pair.first->text(), "");
}

namespace {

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
    QTest::mouseClick(dialog.help, Qt::LeftButton);
    EXPECT_EQ(ui->help_contexts, std::vector<int>{39});
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AppFixture, EnterPressesOk)
{
    SampleDialog dialog;
    dialog.show();
    dialog.edit->setFocus();
    QTest::keyClick(dialog.edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

namespace {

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
