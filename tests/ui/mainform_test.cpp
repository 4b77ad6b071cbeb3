/*
 * Drives the main window through AppFixture: its start-up caption, menus, tool bar and actions,
 * where long hints go, and how the workspace's children are tiled, listed, activated and closed.
 * Message boxes, dialogs, help requests and opened addresses are recorded in the fixture's ui
 * rather than shown, so each test reads them back from its lists. The tests outside the fixture
 * build their own ScriptedUi and TMainForm. The locale test puts the C locale back at its end so
 * that later tests read numbers as before.
 */
#include "support/AppFixture.h"

#include "app/Application.h"
#include "platform/Environment.h"
#include "platform/Guard.h"
#include "platform/MdiChild.h"

#include <QCoreApplication>
#include "platform/core/Convert.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <clocale>
#include <cstdlib>

using testing_support::AppFixture;
using testing_support::ScriptedUi;

namespace {

// Names of the actions enabled now, in ActionList1's order, so a comparison checks order as well
// as membership.
QStringList EnabledActions(const TMainForm& form)
{
    QStringList names;
    for (QAction* a : form.ActionList1)
        if (a->isEnabled()) names << a->objectName();
    return names;
}

// Menu bar captions as the bar holds them, mnemonic ampersands included.
QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    return titles;
}

} // namespace

TEST_F(AppFixture, StartsWithCaptionMenusAndOnlyTheFileCommandsEnabled)
{
    // The expected caption keeps its trailing space.
    EXPECT_EQ(main_form->windowTitle(), "Tessarine ");
    EXPECT_EQ(MenuTitles(main_form->menuBar()),
              (QStringList{"&File", "&Edit", "Selection", "&Image", "&Process", "&Window", "&Help"}));
    // Only these four commands work without an image window. The order is ActionList1's, not the
    // menus'.
    EXPECT_EQ(EnabledActions(*main_form),
              (QStringList{"OpenPicture", "FileExit1", "FileNew", "SetScale"}));
    EXPECT_EQ(main_form->ActionList1.size(), 40u);
    EXPECT_TRUE(main_form->MaskRectangle->isChecked());
    EXPECT_FALSE(main_form->MaskEllipse->isChecked());
    EXPECT_FALSE(main_form->MaskLine->isChecked());
    // A mask_tool of 1 goes with the checked rectangle tool.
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
    // Separators are written as "|", so the gaps between the button groups are part of the
    // expected order.
    for (QAction* a : bar->actions()) names << (a->isSeparator() ? QString("|") : a->objectName());
    EXPECT_EQ(names, (QStringList{"FileNew", "OpenPicture", "FileSave", "|", "MaskRectangle", "MaskEllipse",
                                  "MaskLine", "|", "WindowCascade", "WindowTileVertical",
                                  "WindowTileHorizontal"}));
}

TEST_F(AppFixture, LongHintsGoToPanelZeroAndLeaveTheReadout)
{
    // The readout is set first, so the test can tell that a hint does not overwrite it.
    main_form->SetReadout("X: 1 Y: 1");
    // A status tip event is sent straight to the form, as Qt sends one when the pointer rests on
    // an action.
    QStatusTipEvent tip(main_form->FileNew->statusTip());
    QCoreApplication::sendEvent(main_form, &tip);
    EXPECT_EQ(main_form->LongHintPanel(), "Creates a new image");
    EXPECT_EQ(main_form->Readout(), "X: 1 Y: 1");

    // As menu items and tool buttons send them: from a widget inside the frame.
    main_form->FileExit1->showStatusText(main_form->menuBar());
    EXPECT_EQ(main_form->LongHintPanel(), "Quits the application");
    main_form->OpenPicture->showStatusText(main_form->findChild<QToolBar*>("ToolBar2"));
    EXPECT_EQ(main_form->LongHintPanel(), "Open Picture");
    // The hint lands in its own panel and not as the status bar's temporary message, which stays
    // empty.
    EXPECT_TRUE(main_form->statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(main_form->Readout(), "X: 1 Y: 1");
}

TEST_F(AppFixture, NoActiveImageWindowWithoutChildren)
{
    EXPECT_EQ(main_form->ActiveImageForm(), nullptr);
    // A child that is not an image window is never a target.
    auto* other = new platform::MdiChild();
    // ProcessEvents lets the area activate the new child and the form update its actions.
    main_form->AddChild(other);
    ProcessEvents();
    EXPECT_EQ(main_form->ActiveImageForm(), nullptr);
    // Window commands follow whether any child exists, not whether that child is an image window.
    EXPECT_TRUE(main_form->WindowCascade->isEnabled());
    EXPECT_TRUE(main_form->WindowClose->isEnabled());
    // The Window menu's own "&Arrange All" item follows its action.
    auto* Arrange1 = main_form->findChild<QAction*>("Arrange1");
    EXPECT_TRUE(Arrange1->isEnabled());
    main_form->WindowClose->trigger();
    ProcessEvents();
    // Closing the last child turns the Window commands off again, and the Arrange1 item with them.
    EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(main_form->WindowCascade->isEnabled());
    EXPECT_FALSE(Arrange1->isEnabled());
}

namespace {

std::vector<platform::MdiChild*> AddChildren(TMainForm& form, int count)
{
    // Children are titled W0, W1 and so on in creation order, each 200 x 150, so their titles
    // identify them in the Window menu. The tests delete them through the returned pointers.
    std::vector<platform::MdiChild*> children;
    for (int i = 0; i < count; ++i) {
        auto* child = new platform::MdiChild();
        child->setWindowTitle(QString("W%1").arg(i));
        child->resize(200, 150);
        form.AddChild(child);
        children.push_back(child);
    }
    return children;
}

} // namespace

TEST_F(AppFixture, TilingSharesTheAreaAmongTheShownChildrenInCreationOrder)
{
    // The action is named by a member pointer, so one body checks both tilings. Stacked means the
    // shares run from top to bottom.
    struct Case { const char* name; QAction* TMainForm::*action; bool stacked; };
    for (const Case& c : {Case{"horizontally", &TMainForm::WindowTileHorizontal, true},
                          Case{"vertically", &TMainForm::WindowTileVertical, false}}) {
        std::vector<platform::MdiChild*> children = AddChildren(*main_form, 4);
        children[2]->showMinimized(); // minimised children keep their place
        ProcessEvents();
        // The minimised child's geometry is kept to prove afterwards that tiling left it where it
        // was.
        const QRect minimized = children[2]->geometry();
        // The viewport's rect is the area to share. Three children are shown, so each gets a
        // third, for instance 100 of a 300-pixel height, allowing one pixel for rounding.
        const QRect area = main_form->MdiArea()->viewport()->rect();
        (main_form->*c.action)->trigger();
        ProcessEvents();
        const std::vector<platform::MdiChild*> tiled{children[0], children[1], children[3]};
        // along holds the edge where the next child should start, so any gap or overlap fails the
        // position check.
        int along = 0;
        for (platform::MdiChild* child : tiled) {
            const QRect r = child->geometry();
            if (c.stacked) { // one above the other, the whole width each
                EXPECT_EQ(r.top(), along) << c.name;
                EXPECT_EQ(r.left(), 0) << c.name;
                EXPECT_EQ(r.width(), area.width()) << c.name;
                EXPECT_NEAR(r.height(), area.height() / 3, 1) << c.name;
                along += r.height();
            } else { // side by side, the whole height each
                EXPECT_EQ(r.left(), along) << c.name;
                EXPECT_EQ(r.top(), 0) << c.name;
                EXPECT_EQ(r.height(), area.height()) << c.name;
                EXPECT_NEAR(r.width(), area.width() / 3, 1) << c.name;
                along += r.width();
            }
        }
        // Together the shares fill the whole extent exactly, however each one is rounded.
        EXPECT_EQ(along, c.stacked ? area.height() : area.width()) << c.name;
        EXPECT_TRUE(children[2]->isMinimized()) << c.name;
        EXPECT_EQ(children[2]->geometry(), minimized) << c.name;
        // Deleting the children lets the next case start from an empty workspace.
        for (platform::MdiChild* child : children) delete child;
        ProcessEvents();
    }
}

TEST_F(AppFixture, WindowMenuListsTheChildrenAndBringsTheChosenOneBack)
{
    std::vector<platform::MdiChild*> children = AddChildren(*main_form, 3);
    children[0]->showMinimized();
    // W1 is made active, so its entry should carry the check mark.
    main_form->MdiArea()->setActiveSubWindow(children[1]);
    ProcessEvents();
    QMenu* window_menu = nullptr;
    for (QAction* a : main_form->menuBar()->actions())
        if (a->text() == "&Window") window_menu = a->menu();
    ASSERT_NE(window_menu, nullptr);
    // Emitting aboutToShow makes the menu rebuild its list of children, as it does just before it
    // opens.
    Q_EMIT window_menu->aboutToShow();
    QStringList items;
    for (QAction* a : window_menu->actions())
        items << (a->isSeparator() ? QString("|") : a->text() + (a->isChecked() ? "*" : ""));
    EXPECT_EQ(items, (QStringList{"&Close", "&Arrange All", "&Minimize All", "C&ascade", "Tile &Horizontally",
                                  "Tile &Vertically", "|", "&1 W0", "&2 W1*", "&3 W2"}));

    // Index 7 is the first child entry: six commands come first, then the separator at index 6.
    window_menu->actions()[7]->trigger();
    ProcessEvents();
    EXPECT_EQ(main_form->MdiArea()->currentSubWindow(), children[0]);
    // Choosing the minimised W0 activates it and restores it as well.
    EXPECT_FALSE(children[0]->isMinimized());

    // The list follows the children as they close.
    delete children[1];
    ProcessEvents();
    Q_EMIT window_menu->aboutToShow();
    // The menu now holds six commands, the separator and two children. The entries are renumbered,
    // so W2 becomes "&2".
    EXPECT_EQ(window_menu->actions().size(), 9);
    EXPECT_EQ(window_menu->actions().last()->text(), "&2 W2");
}

TEST_F(AppFixture, ClosingTheActiveChildActivatesTheOneActiveBeforeIt)
{
    // Created W0, W1, W2; then looked at W2, W0, W1 in turn. Each Close goes
    // back one step in that history, never to the oldest child.
    std::vector<platform::MdiChild*> children = AddChildren(*main_form, 3);
    QMdiArea* area = main_form->MdiArea();
    for (int k : {2, 0, 1}) {
        area->setActiveSubWindow(children[k]);
        // Events are processed after each activation, so the form records it before the next one.
        ProcessEvents();
    }
    ASSERT_EQ(area->currentSubWindow(), children[1]);
    main_form->WindowClose->trigger();
    ProcessEvents();
    ASSERT_EQ(area->subWindowList().size(), 2);
    // The children close for good: a wrong one closed ends the test here.
    ASSERT_EQ(area->currentSubWindow(), children[0]);
    EXPECT_EQ(area->activeSubWindow(), children[0]);
    main_form->WindowClose->trigger();
    ProcessEvents();
    ASSERT_EQ(area->subWindowList().size(), 1);
    // With W1 and then W0 closed, the step back from W0 reaches W2, the child active before it.
    ASSERT_EQ(area->currentSubWindow(), children[2]);

    // The same through the child's own close, and with the order the other
    // way round.
    std::vector<platform::MdiChild*> more = AddChildren(*main_form, 2); // W0, W1 after W2; W1 active
    // W2 is activated after the two new children, so closing it goes back to more[1], the child
    // active just before.
    area->setActiveSubWindow(children[2]);
    ProcessEvents();
    children[2]->close();
    ProcessEvents();
    EXPECT_EQ(area->currentSubWindow(), more[1]);
}

TEST_F(AppFixture, ShutdownWithoutChildrenClosesAtOnce)
{
    // close() returns true because there is nothing to ask, and no box is shown.
    EXPECT_TRUE(main_form->close());
    EXPECT_FALSE(main_form->isVisible());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(AppFixture, ShutdownAsksNoChildThatIsNotAnImageWindow)
{
    // Stands for a 3-D window: it would refuse if it were asked.
    struct Refusing : platform::MdiChild {
        int asked = 0;
        // Each close request is counted and refused, so a single ask would both show in asked and
        // block the shutdown.
        void closeEvent(QCloseEvent* event) override { ++asked; event->ignore(); }
    };
    auto* other = new Refusing();
    main_form->AddChild(other);
    ProcessEvents();
    EXPECT_TRUE(main_form->close());
    EXPECT_EQ(other->asked, 0);
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(AppFixture, HelpMenuAsksForTheMainTopicAndWebPagesAreSettings)
{
    main_form->findChild<QAction*>("Tessarinehelp1")->trigger();
    // The request is recorded rather than shown: exactly one context, 2, together with the book's
    // path beside the program.
    ASSERT_EQ(ui->help_contexts, std::vector<int>{2});
    EXPECT_TRUE(ui->help_files.front().endsWith("/Doc/Tessarine.html"));
    EXPECT_TRUE(QFile::exists(ui->help_files.front()));

    main_form->findChild<QAction*>("homepage1")->trigger();
    main_form->findChild<QAction*>("donate1")->trigger();
    // The expected addresses come from the settings through ReadWebPages, so the test holds no
    // address of its own.
    const platform::WebPages pages = platform::ReadWebPages();
    ASSERT_FALSE(pages.home.isEmpty());
    // Both pages went to the recorded addresses in the order the items were triggered, home first.
    EXPECT_EQ(ui->urls, (std::vector<QUrl>{QUrl(pages.home), QUrl(pages.donate)}));
    EXPECT_TRUE(ui->boxes.empty()) << "a browser opened the pages";
}

TEST_F(AppFixture, WithoutABrowserTheWebPagesOfTheHelpMenuShowTheirAddress)
{
    // With no_browser set, each page item falls back to a box that shows its address.
    ui->no_browser = true;
    const platform::WebPages pages = platform::ReadWebPages();
    ASSERT_FALSE(pages.home.isEmpty());
    ASSERT_FALSE(pages.donate.isEmpty());
    struct Case { const char* item; QString address; };
    for (const Case& c : {Case{"homepage1", pages.home}, Case{"donate1", pages.donate}}) {
        SCOPED_TRACE(c.item);
        // The list is cleared for each case, so each item is checked for exactly one box.
        ui->boxes.clear();
        main_form->findChild<QAction*>(c.item)->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Tessarine");
        EXPECT_EQ(ui->boxes[0].text, "No web browser could be started. The page is at\n" + c.address);
        EXPECT_EQ(ui->boxes[0].buttons, platform::BoxButtons::Ok);
    }
}

TEST_F(AppFixture, AboutShowsItsDialog)
{
    // The scripted answer closes the About dialog with OK. ui->dialogs records the class name of
    // each dialog run.
    ui->dialog_scripts.push_back([](QDialog&) { return platform::mrOk; });
    main_form->findChild<QAction*>("About1")->trigger();
    EXPECT_EQ(ui->dialogs, std::vector<QString>{"TAboutDlg"});
}

TEST_F(AppFixture, EscapingExceptionsReachTheStandardBoxAndTheProgramGoesOn)
{
    // A conversion error and a thrown int are each caught by Guarded and reported in a box instead
    // of ending the program.
    platform::Guarded([] { platform::StrToInt("12a"); });
    platform::Guarded([] { throw 42; });
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[0].caption, "Tessarine");
    EXPECT_EQ(ui->boxes[0].text, "'12a' is not a valid integer value");
    EXPECT_EQ(ui->boxes[0].icon, platform::BoxIcon::Stop);
    // An exception with no message, such as the int, gives an empty box text.
    EXPECT_EQ(ui->boxes[1].text, "");

    // Through an action, as a command would let it escape.
    auto* failing = new QAction(main_form);
    // ConnectGuarded wraps the slot, so the throw from StrToFloat is caught inside trigger().
    platform::ConnectGuarded(failing, [] { platform::StrToFloat("1.2.3"); });
    failing->trigger();
    ASSERT_EQ(ui->boxes.size(), 3u);
    EXPECT_EQ(ui->boxes[2].text, "'1.2.3' is not a valid floating point value");
    // The main window is still open after the report.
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
    // The close is queued until the loop runs, so RunMainForm is already inside its loop when the
    // window closes.
    QTimer::singleShot(0, form, [form] { form->close(); });
    // A loop that does not end by itself is ended here with another code.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // After 10000 ms a loop that is still running is ended with code 1, which then fails the check
    // on the return code.
    watchdog.start(10000);
    // RunMainForm returns the loop's exit code: 0 when the loop ended on the main window's close,
    // even though viewer is still shown.
    EXPECT_EQ(app->RunMainForm(form), 0);
    // A null pointer means the form was deleted, not only hidden.
    EXPECT_TRUE(watched.isNull());
}

TEST(MainFormStartUp, NumbersUseThePointWhateverTheLocaleBefore)
{
    // As a user's comma locale leaves the process before the main window exists.
    const char* comma = nullptr;
    // A few comma-decimal locales are tried, because which of them exists depends on the machine.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) { comma = name; break; }
    if (!comma) GTEST_SKIP() << "no comma locale installed";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Under a comma locale strtod stops at the point and reads only 0, which proves the locale
    // took effect.
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);
    {
        ScriptedUi ui;
        TMainForm form;
        // The imaging library reads numbers with strtod; Qt's own conversions
        // follow the default locale.
        EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
        EXPECT_EQ(QLocale().toString(0.5), "0.5");
    }
    // Both locales are set back to C, so the tests after this one read and print numbers with the
    // point.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(MainFormStartUp, MissingHelpFileIsReportedWithItsPath)
{
    // A book that is not there; the shipped one stays untouched for the
    // cases that run beside this one.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // cleanPath gives the exact form of the path that the box text and the help request are
    // compared with.
    const QString help = QDir::cleanPath(folder.path() + "/Doc/Tessarine.html");
    ScriptedUi ui;
    // The form is built with this help path. A missing file gives exactly one box during
    // construction.
    TMainForm form(help);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Tessarine");
    EXPECT_EQ(ui.boxes[0].text, "Help file not found\n" + help);
    // Start-up goes on: the window works, and its Help asks for that book.
    EXPECT_TRUE(form.FileNew->isEnabled());
    form.findChild<QAction*>("Tessarinehelp1")->trigger();
    EXPECT_EQ(ui.help_files, std::vector<QString>{help});
}

TEST(HelpBook, HasTheMainTopicAndEveryDialogTopic)
{
    // The book must lie under Doc beside the program.
    QFile book(platform::ProgramFolder() + "Doc/Tessarine.html");
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(book.readAll());
    // Each of these help contexts needs an anchor named "context-N" in the book.
    for (int context : {1, 2, 3, 4, 7, 10, 15, 16, 28, 29, 30, 31, 39, 40, 42})
        EXPECT_TRUE(html.contains(QString("<a name=\"context-%1\">").arg(context))) << context;
    // Where the window manager takes Alt+drag, Ctrl is the way to subtract.
    EXPECT_TRUE(html.contains("Alt or Ctrl to subtract"));
}
