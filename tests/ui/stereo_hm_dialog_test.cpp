/*
 * Tests the height map dialog: its starting state, the characters each of its six number fields
 * accepts, the alpha label derived from three of them, and how the two radio buttons enable the
 * Loess panel. Each test builds its own dialog, so no state is carried between them. The fixture's
 * `ui` records help requests, which is how the Help button is checked.
 */
#include "support/AppFixture.h"

#include "stereo/StereoHMDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using testing_support::AppFixture;

TEST_F(AppFixture, HeightMapDialogOpensWithItsDefaults)
{
    TStereoHMDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Calculate Height Map");
    for (QLineEdit* edit : {dialog.Edit1, dialog.Edit2, dialog.Edit3, dialog.Edit4, dialog.Edit5, dialog.Edit7})
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
    EXPECT_EQ(dialog.EditResult->text(), "Result");
    EXPECT_TRUE(dialog.RadioButton1->isChecked());
    EXPECT_FALSE(dialog.RadioButton2->isChecked());
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_TRUE(dialog.CheckBox2->isChecked());
    EXPECT_EQ(dialog.Label12->text(), "0");
    EXPECT_FALSE(dialog.GroupBox3->isEnabled());
    EXPECT_FALSE(dialog.Edit7->isEnabled());
    EXPECT_EQ(dialog.Button1->text(), "Ok");
    EXPECT_TRUE(dialog.Button1->isDefault());
    // No image window open: both choosers say so and have no entry.
    for (QComboBox* box : {dialog.ComboImageLeft, dialog.ComboImageRight}) {
        EXPECT_EQ(box->currentText(), "Choose image");
        EXPECT_EQ(box->currentIndex(), -1);
    }
}

TEST_F(AppFixture, HeightMapDialogFiltersItsSixFields)
{
    TStereoHMDlg dialog;
    dialog.show();
    struct Case { QLineEdit* edit; const char* typed; const char* kept; };
    // Each case types into a field that already holds its earlier text. Edit1 stops at three
    // digits, Edit2 drops letters, Edit3 refuses the point, Edit4 refuses the sign, and Edit5
    // keeps two decimals. The last case types "x" onto Edit5's existing "12.34" and leaves it
    // unchanged.
    for (const Case& c : {Case{dialog.Edit1, "1234", "123"}, Case{dialog.Edit2, "9a9", "99"},
                          Case{dialog.Edit3, "1.5", "15"}, Case{dialog.Edit4, "-20", "20"},
                          Case{dialog.Edit5, "12.345", "12.34"}, Case{dialog.Edit5, "x", "12.34"}}) {
        QTest::keyClicks(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.kept) << c.edit->objectName().toStdString() << " after " << c.typed;
    }
    // Edit7 stays disabled until the second radio button is chosen, so it is clicked first; typed
    // keys would not reach the disabled field.
    dialog.RadioButton2->click();
    QTest::keyClicks(dialog.Edit7, "4567");
    EXPECT_EQ(dialog.Edit7->text(), "456");
    EXPECT_TRUE(dialog.EditResult->isEnabled());
    QTest::keyClicks(dialog.EditResult, "-x.");
    EXPECT_EQ(dialog.EditResult->text(), "Result-x.");
}

TEST_F(AppFixture, HeightMapDialogAlphaLabelFollowsTheThreeFields)
{
    struct Case { const char* n; const char* left; const char* right; const char* alpha; };
    // The label shows the first field divided by the sum of the other two, with at most three
    // decimals: 10/(20+20) = 0.25, 1/(1+2) = 0.333 and 3/(0+4) = 0.75. A fresh dialog per case
    // makes the label start from "0".
    for (const Case& c : {Case{"10", "20", "20", "0.25"}, Case{"1", "1", "2", "0.333"}, Case{"3", "0", "4", "0.75"}}) {
        TStereoHMDlg dialog;
        dialog.Edit7->setText(c.n);
        dialog.Edit3->setText(c.left);
        dialog.Edit4->setText(c.right);
        EXPECT_EQ(dialog.Label12->text(), c.alpha) << c.n << "/(" << c.left << "+" << c.right << ")";
    }
    // Offsets 0 and 0 leave the label at its last value.
    TStereoHMDlg dialog;
    dialog.Edit7->setText("5");
    dialog.Edit3->setText("0");
    dialog.Edit4->setText("0");
    EXPECT_EQ(dialog.Label12->text(), "0");
}

TEST_F(AppFixture, HeightMapDialogLoessPanelOnlyWithLoessAndHelpContext)
{
    TStereoHMDlg dialog;
    dialog.show();
    dialog.Edit7->setText("7");
    dialog.RadioButton2->click();
    EXPECT_TRUE(dialog.GroupBox3->isEnabled());
    EXPECT_TRUE(dialog.Edit7->isEnabled());
    dialog.RadioButton1->click();
    EXPECT_FALSE(dialog.GroupBox3->isEnabled());
    // Disabling the panel keeps the text already typed into Edit7.
    EXPECT_EQ(dialog.Edit7->text(), "7");

    // Help records context 42 and leaves the dialog open.
    QTest::mouseClick(dialog.Button3, Qt::LeftButton);
    EXPECT_EQ(ui->help_contexts, std::vector<int>{42});
    EXPECT_TRUE(dialog.isVisible());
    // Esc closes the dialog as Cancel (the result starts as Accepted here, so
    // only a rejection gives Rejected).
    dialog.setResult(QDialog::Accepted);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
