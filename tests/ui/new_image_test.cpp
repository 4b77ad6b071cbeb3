#include "support/AppFixture.h"

#include "workspace/NewImageDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using testing_support::AppFixture;

TEST_F(AppFixture, NewImageDialogOpensOnOkWithHundredByHundred)
{
    TNewImageDlg dialog;
    dialog.show();
    ProcessEvents();
    EXPECT_EQ(dialog.windowTitle(), "New Image");
    EXPECT_EQ(dialog.Edit1->text(), "100");
    EXPECT_EQ(dialog.Edit2->text(), "100");
    EXPECT_EQ(dialog.focusWidget(), dialog.OKBtn);
    EXPECT_TRUE(dialog.OKBtn->isDefault());
    // Tab order: OK, Cancel, width, height.
    std::vector<QWidget*> order{dialog.focusWidget()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        order.push_back(dialog.focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{dialog.OKBtn, dialog.CancelBtn, dialog.Edit1, dialog.Edit2, dialog.OKBtn}));
    dialog.OKBtn->setFocus();
    // Enter accepts at once.
    QTest::keyClick(dialog.OKBtn, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AppFixture, NewImageDialogTakesFourDigitsAtMost)
{
    struct Case { const char* typed; const char* text; };
    for (const Case& c : {Case{"9999", "9999"}, Case{"99999", "9999"}, Case{"0012", "0012"}, Case{"1a2", "12"},
                          Case{"-5", "5"}, Case{"2.5", "25"}}) {
        TNewImageDlg dialog;
        dialog.Edit1->clear();
        QTest::keyClicks(dialog.Edit1, c.typed);
        EXPECT_EQ(dialog.Edit1->text(), c.text) << "typed " << c.typed;
        EXPECT_EQ(dialog.Edit2->text(), "100");
    }
}
