#include "support/AppFixture.h"

#include "app/Application.h"
#include "platform/Environment.h"
#include "platform/Guard.h"
#include "platform/MdiChild.h"

#include <QCoreApplication>
#include "platform/core/Convert.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <clocale>
#include <cstdlib>

using testing_support::AppFixture;
using testing_support::ScriptedUi;

namespace {

QStringList EnabledActions(const TMainForm& form)
{
    QStringList names;
    for (QAction* a : form.ActionList1)
        if (a->isEnabled()) names << a->objectName();
    return names;
}

QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    return titles;
}

} // namespace

TEST_F(AppFixture, StartsWithCaptionMenusAndOnlyTheFileCommandsEnabled)
{
    EXPECT_EQ(main_form->windowTitle(), "Tessarine ");
    EXPECT_EQ(MenuTitles(main_form->menuBar()),
              (QStringList{"&File", "&Edit", "Selection", "&Image", "&Process", "&Window", "&Help"}));
    EXPECT_EQ(EnabledActions(*main_form),
              (QStringList{"OpenPicture", "FileExit1", "FileNew", "SetScale"}));
    EXPECT_EQ(main_form->ActionList1.size(), 40u);
    EXPECT_TRUE(main_form->MaskRectangle->isChecked());
    EXPECT_FALSE(main_form->MaskEllipse->isChecked());
    EXPECT_FALSE(main_form->MaskLine->isChecked());
    EXPECT_EQ(main_form->mask_tool, 1);
    EXPECT_EQ(main_form->Undo->text(), "Undo");
    EXPECT_EQ(main_form->Zoomplus->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(main_form->FileExit1->toolTip(), "Exit");
    EXPECT_EQ(main_form->FileExit1->statusTip(), "Quits the application");
    // Items with their own captions show them.
    EXPECT_NE(main_form->findChild<QAction*>("SetScale1"), nullptr);
    EXPECT_EQ(main_form->findChild<QAction*>("SetScale1")->text(), "Set Scale...");
    EXPECT_EQ(main_form->findChild<QAction*>("Arrange1")->text(), "&Arrange All");
    // Image commands belong to the category that image windows switch.
    EXPECT_EQ(main_form->Equalize->property("category").toString(), "Image");
    EXPECT_EQ(main_form->SaveAs->property("className").toString(), "TSavePicture");
}

TEST_F(AppFixture, ToolBarHoldsTheButtonsInOrder)
{
    auto* bar = main_form->findChild<QToolBar*>("ToolBar2");
    ASSERT_NE(bar, nullptr);
    QStringList names;
    for (QAction* a : bar->actions()) names << (a->isSeparator() ? QString("|") : a->objectName());
    EXPECT_EQ(names, (QStringList{"FileNew", "OpenPicture", "FileSave", "|", "MaskRectangle", "MaskEllipse",
                                  "MaskLine", "|", "WindowCascade", "WindowTileVertical",
                                  "WindowTileHorizontal"}));
}

TEST_F(AppFixture, LongHintsGoToPanelZeroAndLeaveTheReadout)
{
    main_form->SetReadout("X: 1 Y: 1");
    QStatusTipEvent tip(main_form->FileNew->statusTip());
    QCoreApplication::sendEvent(main_form, &tip);
    EXPECT_EQ(main_form->LongHintPanel(), "Creates a new image");
    EXPECT_EQ(main_form->Readout(), "X: 1 Y: 1");
}

TEST_F(AppFixture, NoActiveImageWindowWithoutChildren)
{
    EXPECT_EQ(main_form->ActiveImageForm(), nullptr);
    // A child that is not an image window is never a target.
    auto* other = new platform::MdiChild();
    main_form->AddChild(other);
    ProcessEvents();
    EXPECT_EQ(main_form->ActiveImageForm(), nullptr);
    EXPECT_TRUE(main_form->WindowCascade->isEnabled());
    EXPECT_TRUE(main_form->WindowClose->isEnabled());
    main_form->WindowClose->trigger();
    ProcessEvents();
    EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(main_form->WindowCascade->isEnabled());
}

TEST_F(AppFixture, ShutdownWithoutChildrenClosesAtOnce)
{
    EXPECT_TRUE(main_form->close());
    EXPECT_FALSE(main_form->isVisible());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(AppFixture, HelpMenuAsksForTheMainTopicAndWebPagesAreSettings)
{
    main_form->findChild<QAction*>("Tessarinehelp1")->trigger();
    ASSERT_EQ(ui->help_contexts, std::vector<int>{2});
    EXPECT_TRUE(ui->help_files.front().endsWith("/Doc/Tessarine.html"));
    EXPECT_TRUE(QFile::exists(ui->help_files.front()));

    main_form->findChild<QAction*>("homepage1")->trigger();
    main_form->findChild<QAction*>("donate1")->trigger();
    const platform::WebPages pages = platform::ReadWebPages();
    ASSERT_FALSE(pages.home.isEmpty());
    EXPECT_EQ(ui->urls, (std::vector<QUrl>{QUrl(pages.home), QUrl(pages.donate)}));
}

TEST_F(AppFixture, AboutShowsItsDialog)
{
    ui->dialog_scripts.push_back([](QDialog&) { return platform::mrOk; });
    main_form->findChild<QAction*>("About1")->trigger();
    EXPECT_EQ(ui->dialogs, std::vector<QString>{"TAboutDlg"});
}

TEST_F(AppFixture, EscapingExceptionsReachTheStandardBoxAndTheProgramGoesOn)
{
    platform::Guarded([] { platform::StrToInt("12a"); });
    platform::Guarded([] { throw 42; });
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[0].caption, "Tessarine");
    EXPECT_EQ(ui->boxes[0].text, "'12a' is not a valid integer value");
    EXPECT_EQ(ui->boxes[0].icon, platform::BoxIcon::Stop);
    EXPECT_EQ(ui->boxes[1].text, "");

    // Through an action, as a command would let it escape.
    auto* failing = new QAction(main_form);
    platform::ConnectGuarded(failing, [] { platform::StrToFloat("1.2.3"); });
    failing->trigger();
    ASSERT_EQ(ui->boxes.size(), 3u);
    EXPECT_EQ(ui->boxes[2].text, "'1.2.3' is not a valid floating point value");
    EXPECT_TRUE(main_form->isVisible());
}

TEST(ProgramLoop, EndsWhenTheMainWindowClosesThoughAnotherWindowStaysOpen)
{
    ScriptedUi ui;
    QWidget viewer; // a top-level window left open, as the help viewer may be
    viewer.show();
    auto* app = qobject_cast<TApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    auto* form = new TMainForm();
    QPointer<TMainForm> watched(form);
    QTimer::singleShot(0, form, [form] { form->close(); });
    // A loop that does not end by itself is ended here with another code.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    EXPECT_EQ(app->RunMainForm(form), 0);
    EXPECT_TRUE(watched.isNull());
}

TEST(MainFormStartUp, NumbersUseThePointWhateverTheLocaleBefore)
{
    // As a user's comma locale leaves the process before the main window exists.
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) { comma = name; break; }
    if (!comma) GTEST_SKIP() << "no comma locale installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);
    {
        ScriptedUi ui;
        TMainForm form;
        // The imaging library reads numbers with strtod; Qt's own conversions
        // follow the default locale.
        EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
        EXPECT_EQ(QLocale().toString(0.5), "0.5");
        EXPECT_EQ(platform::StrToFloat("0.5"), 0.5);
    }
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(MainFormStartUp, MissingHelpFileIsReportedWithItsPath)
{
    const QString help = QDir::cleanPath(platform::ProgramFolder() + "Doc/Tessarine.html");
    const QString moved = help + ".moved";
    ASSERT_TRUE(QFile::rename(help, moved));
    {
        ScriptedUi ui;
        auto* form = new TMainForm();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, "Tessarine");
        EXPECT_EQ(ui.boxes[0].text, "Help file not found\n" + help);
        // Start-up goes on: the window works.
        EXPECT_TRUE(form->FileNew->isEnabled());
        delete form;
    }
    ASSERT_TRUE(QFile::rename(moved, help));
}

TEST(HelpBook, HasTheMainTopicAndEveryDialogTopic)
{
    QFile book(platform::ProgramFolder() + "Doc/Tessarine.html");
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(book.readAll());
    for (int context : {1, 2, 3, 4, 7, 10, 15, 16, 28, 29, 30, 31, 39, 40, 42})
        EXPECT_TRUE(html.contains(QString("<a name=\"context-%1\">").arg(context))) << context;
}
