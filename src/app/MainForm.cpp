/*
 * Sets up the main window: a multiple-document area of child windows, actions built from one table
 * and shared by menus and toolbar, and a status bar of three panels. The constructor fixes the
 * numeric locale and the imaging library's configuration path first. It then creates the area, the
 * actions, the menus, the toolbar and the status bar, in that order, and resolves the help book
 * last. ChildActivated tells child windows when they gain or lose activation and refreshes the
 * Window actions. Closing asks each image window in turn and reads close_ok after each one. The
 * global MainForm points at the window while it exists.
 */
#include "app/MainForm.h"

#include "app/AboutDlg.h"
#include "app/Icons.h"
#include "platform/Environment.h"
#include "platform/Guard.h"
#include "platform/MdiChild.h"
#include "platform/ParamDialog.h"
#include "platform/Messages.h"
#include "platform/Ui.h"
#include "workspace/ImageForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <clocale>
#include <cstdlib>

// Set at the very start of the constructor. The destructor clears it only if it still points at
// the window being destroyed.
TMainForm* MainForm = nullptr;

namespace {

// Each row names the TMainForm member that receives its action (a pointer to member), the object
// name, the "className" and "category" properties, the caption, the shortcut, the hint and the
// initial enabled state.
struct ActionRow {
    QAction* TMainForm::*member;
    const char* name;
    const char* className;
    const char* category;
    const char* caption;
    QKeySequence shortcut;
    const char* hint; // "short|long", or one text for both
    bool enabled;
};

// The action list, in its order.
const ActionRow kActions[] = {
    {&TMainForm::OpenPicture, "OpenPicture", "TOpenPicture", "Dialog", "&Open File...", QKeySequence("Ctrl+O"), "Open Picture", true},
    {&TMainForm::WindowArrange, "WindowArrange", "TWindowArrange", "Window", "&Arrange", {}, "", false},
    {&TMainForm::WindowMinimizeAll, "WindowMinimizeAll", "TWindowMinimizeAll", "Window", "&Minimize All", {}, "Minimize All", false},
    {&TMainForm::WindowTileHorizontal, "WindowTileHorizontal", "TWindowTileHorizontal", "Window", "Tile &Horizontally", {}, "Tile Horizontal", false},
    {&TMainForm::WindowTileVertical, "WindowTileVertical", "TWindowTileVertical", "Window", "Tile &Vertically", {}, "Tile Vertical", false},
    {&TMainForm::WindowClose, "WindowClose", "TWindowClose", "Window", "&Close", {}, "Close", false},
    {&TMainForm::WindowCascade, "WindowCascade", "TWindowCascade", "Window", "C&ascade", {}, "Cascade", false},
    {&TMainForm::Rotate, "Rotate", "TAction", "Image", "Rotate...", {}, "", false},
    {&TMainForm::Zoomplus, "Zoomplus", "TAction", "Image", "Zoom +", QKeySequence("Ctrl+P"), "", false},
    {&TMainForm::Zoomminus, "Zoomminus", "TAction", "Image", "Zoom -", QKeySequence("Ctrl+M"), "", false},
    {&TMainForm::StereoHM, "StereoHM", "TAction", "Process", "Calculate height map...", {}, "", false},
    {&TMainForm::StereoAnaglyph, "StereoAnaglyph", "TAction", "Process", "Make stereo anaglyph...", {}, "", false},
    {&TMainForm::TextureAnalyzer, "TextureAnalyzer", "TAction", "Process", "Texture analyzer...", {}, "", false},
    {&TMainForm::FindEdges, "FindEdges", "TAction", "Image", "Find edges...", {}, "", false},
    {&TMainForm::AdaptiveThresold, "AdaptiveThresold", "TAction", "Image", "Adaptive thresold...", {}, "", false},
    {&TMainForm::Blur, "Blur", "TAction", "Image", "Blur...", {}, "", false},
    {&TMainForm::Contrast, "Contrast", "TAction", "Image", "Contrast...", {}, "", false},
    {&TMainForm::Despeckle, "Despeckle", "TAction", "Image", "Despeckle", {}, "", false},
    {&TMainForm::Enhance, "Enhance", "TAction", "Image", "Enhance", {}, "", false},
    {&TMainForm::Equalize, "Equalize", "TAction", "Image", "Equalize", {}, "", false},
    {&TMainForm::FlipVertical, "FlipVertical", "TAction", "Image", "Flip vertical", {}, "", false},
    {&TMainForm::FlipHorizontal, "FlipHorizontal", "TAction", "Image", "Flip horizontal", {}, "", false},
    {&TMainForm::Median, "Median", "TAction", "Image", "Median...", {}, "", false},
    {&TMainForm::Normalize, "Normalize", "TAction", "Image", "Normalize", {}, "", false},
    {&TMainForm::ResizeImage, "ResizeImage", "TAction", "Image", "Resize...", {}, "", false},
    {&TMainForm::Sharpen, "Sharpen", "TAction", "Image", "Sharpen...", {}, "", false},
    {&TMainForm::Thresold, "Thresold", "TAction", "Image", "Thresold...", {}, "", false},
    {&TMainForm::FileSave, "FileSave", "TAction", "File", "Save", QKeySequence("Ctrl+S"), "Save Image...", false},
    {&TMainForm::SaveAs, "SaveAs", "TSavePicture", "Dialog", "&Save As...", {}, "Save Image As...", false},
    {&TMainForm::FileExit1, "FileExit1", "TFileExit", "File", "E&xit", {}, "Exit|Quits the application", true},
    {&TMainForm::FileNew, "FileNew", "TAction", "File", "New...", {}, "Creates a new image", true},
    {&TMainForm::MaskEllipse, "MaskEllipse", "TAction", "Image", "Ellipse", {}, "Ellipse tool. Hold Shift to add to selection. Alt or Ctrl subtracts from selection", false},
    {&TMainForm::MaskRectangle, "MaskRectangle", "TAction", "Image", "MaskRectangle", {}, "Rectangle tool. Hold Shift to add to selection. Alt or Ctrl subtracts from selection", false},
    {&TMainForm::MaskLine, "MaskLine", "TAction", "Image", "MaskLine", {}, "Line tool.", false},
    {&TMainForm::LoadSelection, "LoadSelection", "TAction", "Image", "Load...", {}, "", false},
    {&TMainForm::InvertSelection, "InvertSelection", "TAction", "Image", "Invert", {}, "", false},
    {&TMainForm::SetScale, "SetScale", "TAction", "Process", "Set Scale", {}, "", true},
    {&TMainForm::Undo, "Undo", "TAction", "Image", "Undo", QKeySequence("Ctrl+Z"), "", false},
    {&TMainForm::Crop, "Crop", "TAction", "Image", "Crop", {}, "", false},
    {&TMainForm::ReduceNoise, "ReduceNoise", "TAction", "Image", "Reduce noise", {}, "", false},
};

// A menu item with a caption of its own: it follows the action's enabled
// state and triggers the action.
void AddOwnCaptionItem(QMenu* menu, const char* name, const char* caption, QAction* action)
{
    // The item is parented to the menu, so it is deleted together with the menu.
    auto* item = new QAction(QString::fromUtf8(caption), menu);
    item->setObjectName(QString::fromLatin1(name));
    item->setEnabled(action->isEnabled());
    // changed fires on any property change of the action; each time, the item copies the action's
    // enabled state. Using item as context ends the connection when the item is deleted.
    QObject::connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
    menu->addAction(item);
}

// Decided by platform::ClassName: only TImageForm and THMForm count, and any other child gives
// false.
bool IsImageWindow(const QObject* window)
{
    const QString name = platform::ClassName(window);
    return name == QLatin1String("TImageForm") || name == QLatin1String("THMForm");
}

} // namespace

TMainForm::TMainForm() : TMainForm(platform::ProgramFolder() + QStringLiteral("Doc/Tessarine.html")) {}

TMainForm::TMainForm(const QString& help_book)
{
    // Set before anything else, so code run from the rest of the constructor can already reach the
    // main window through the global.
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tessarine "));

    // Every number typed in a dialog or written in a report uses a point,
    // whatever the locale; the imaging library parses numbers with strtod.
    std::setlocale(LC_NUMERIC, "C");
    // Also makes QLocale-based formatting and parsing use the C locale, matching the strtod
    // setting above.
    QLocale::setDefault(QLocale::c());

    // The imaging library's configuration folder beside the program, set
    // before the library is first used.
    magick_config_env = platform::ProgramFolder() + QStringLiteral("config");
    // The variable must be in the environment before InitImaging runs; the member keeps the path
    // string.
    qputenv("MAGICK_CONFIGURE_PATH", magick_config_env.toLocal8Bit());
    // Passes the program's own path, in the local 8-bit encoding, to the imaging setup.
    platform::InitImaging(QCoreApplication::applicationFilePath().toLocal8Bit().constData());

    template_folder = platform::ProgramFolder();

    // Starts at 1, together with the Rectangle tool being checked in CreateActions; line_length
    // and scale start at zero.
    mask_tool = 1;
    line_length = 0.0;
    scale = 0.0;

    mdi_area = new QMdiArea(this);
    mdi_area->setBackground(palette().brush(QPalette::Dark));
    // Children that reach past the workspace can be scrolled into view.
    mdi_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A closed child hands the activation back to the one active before it,
    // as the platform's multiple-document windows do, not to the oldest.
    mdi_area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(mdi_area);
    // The handler runs inside platform::Guarded, so an exception from ChildActivated does not
    // escape into Qt's signal dispatch.
    connect(mdi_area, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* w) { platform::Guarded([&] { ChildActivated(w); }); });

    // CreateActions fills the action members that CreateMenus and CreateToolBar add, so it has to
    // run before them.
    CreateActions();
    CreatePictureDialogs();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();

    resize(870, 533);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect desk = screen->availableGeometry();
        // Centres the 870×533 frame on the primary screen's available area. Without a primary
        // screen, the window keeps its default position.
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }

    // A hidden OpenGL widget from the start keeps the frame from being
    // recreated as a GL window when the first 3-D window appears. The
    // offscreen platform (headless tests) has no OpenGL widgets.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        auto* primer = new QOpenGLWidget(this);
        primer->setObjectName(QStringLiteral("GLPrimer"));
        primer->setFixedSize(1, 1);
        primer->hide();
    }

    // The handler captures this; the destructor replaces it with an empty one.
    platform::SetHelpContextHandler([this](int context) { ShowHelpContext(context); });
    // F1 in the frame and its children: the book's contents.
    platform::AddHelpKey(this, platform::kHelpContents);
    // Runs last: it resolves the help book path and warns if the file is missing.
    FormCreate(help_book);
}

TMainForm::~TMainForm()
{
    // The area still reports activations while Qt deletes the children after
    // this body; the members that handler reads are gone by then.
    disconnect(mdi_area, nullptr, this, nullptr);
    if (MainForm == this) {
        MainForm = nullptr;
        // The dialogs' Help buttons must not reach a destroyed main window.
        platform::SetHelpContextHandler({});
    }
}

void TMainForm::CreateActions()
{
    // Each row makes one action owned by the form and stores it in the row's member. The action is
    // also appended to ActionList1, so that list follows the table order.
    for (const ActionRow& row : kActions) {
        auto* action = new QAction(QString::fromUtf8(row.caption), this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setProperty("category", QString::fromLatin1(row.category));
        action->setProperty("className", QString::fromLatin1(row.className));
        action->setShortcut(row.shortcut);
        const QString hint = QString::fromUtf8(row.hint);
        // For example, "Exit|Quits the application" gives the tooltip "Exit" and the status tip
        // "Quits the application". "Open Picture" has no bar and becomes both tips; an empty hint
        // leaves both tips empty.
        const qsizetype bar = hint.indexOf('|');
        action->setToolTip(bar < 0 ? hint : hint.left(bar));
        action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
        action->setEnabled(row.enabled);
        // Every member used further down, from the icons to the connections, has to have its row
        // in kActions.
        this->*(row.member) = action;
        ActionList1.push_back(action);
    }

    // The three tools are not put in an action group here, so checking one does not by itself
    // uncheck the others.
    for (QAction* tool : {MaskRectangle, MaskEllipse, MaskLine}) tool->setCheckable(true);
    MaskRectangle->setChecked(true);

    OpenPicture->setIcon(icons::OpenPicture());
    FileNew->setIcon(icons::FileNew());
    FileSave->setIcon(icons::FileSave());
    SaveAs->setIcon(icons::SaveAs());
    FileExit1->setIcon(icons::FileExit());
    MaskRectangle->setIcon(icons::MaskRectangle());
    MaskEllipse->setIcon(icons::MaskEllipse());
    MaskLine->setIcon(icons::MaskLine());
    WindowCascade->setIcon(icons::WindowCascade());
    WindowTileHorizontal->setIcon(icons::WindowTileHorizontal());
    WindowTileVertical->setIcon(icons::WindowTileVertical());

    // The platform's own window actions.
    platform::ConnectGuarded(WindowCascade, [this] { mdi_area->cascadeSubWindows(); });
    platform::ConnectGuarded(WindowTileHorizontal, [this] { TileChildren(Qt::Horizontal); });
    platform::ConnectGuarded(WindowTileVertical, [this] { TileChildren(Qt::Vertical); });
    platform::ConnectGuarded(WindowArrange, [this] { ArrangeMinimized(); });
    platform::ConnectGuarded(WindowMinimizeAll, [this] {
        // Minimizes every child in the area, whether it is an image window or not.
        for (QMdiSubWindow* child : mdi_area->subWindowList()) child->showMinimized();
    });
    platform::ConnectGuarded(WindowClose, [this] {
        // Closes only the current child; with none current, nothing happens.
        if (QMdiSubWindow* child = mdi_area->currentSubWindow()) child->close();
    });
    // Goes through closeEvent, and so through FormClose, which may refuse the shutdown.
    platform::ConnectGuarded(FileExit1, [this] { close(); });

    // The commands of the program.
    platform::ConnectGuarded(OpenPicture, [this] { OpenPictureExecute(); });
    platform::ConnectGuarded(SaveAs, [this] { SaveAsExecute(); });
    platform::ConnectGuarded(FileSave, [this] { FileSaveExecute(); });
    platform::ConnectGuarded(Zoomplus, [this] { ZoomplusExecute(); });
    platform::ConnectGuarded(Zoomminus, [this] { ZoomminusExecute(); });
    platform::ConnectGuarded(Undo, [this] { UndoExecute(); });
    platform::ConnectGuarded(FileNew, [this] { FileNewExecute(); });
    platform::ConnectGuarded(StereoHM, [this] { StereoHMExecute(); });

    // The image operations.
    platform::ConnectGuarded(FindEdges, [this] { FindEdgesExecute(); });
    platform::ConnectGuarded(Median, [this] { MedianExecute(); });
    platform::ConnectGuarded(AdaptiveThresold, [this] { AdaptiveThresoldExecute(); });
    platform::ConnectGuarded(Blur, [this] { BlurExecute(); });
    platform::ConnectGuarded(Contrast, [this] { ContrastExecute(); });
    platform::ConnectGuarded(Despeckle, [this] { DespeckleExecute(); });
    platform::ConnectGuarded(Enhance, [this] { EnhanceExecute(); });
    platform::ConnectGuarded(Equalize, [this] { EqualizeExecute(); });
    platform::ConnectGuarded(Normalize, [this] { NormalizeExecute(); });
    platform::ConnectGuarded(ReduceNoise, [this] { ReduceNoiseExecute(); });
    platform::ConnectGuarded(Sharpen, [this] { SharpenExecute(); });
    platform::ConnectGuarded(Thresold, [this] { ThresoldExecute(); });
    platform::ConnectGuarded(Rotate, [this] { RotateExecute(); });
    platform::ConnectGuarded(FlipVertical, [this] { FlipVerticalExecute(); });
    platform::ConnectGuarded(FlipHorizontal, [this] { FlipHorizontalExecute(); });
    platform::ConnectGuarded(ResizeImage, [this] { ResizeImageExecute(); });
    platform::ConnectGuarded(StereoAnaglyph, [this] { StereoAnaglyphExecute(); });

    // Selection tools, selection commands and the length scale.
    platform::ConnectGuarded(MaskRectangle, [this] { MaskRectangleExecute(); });
    platform::ConnectGuarded(MaskEllipse, [this] { MaskEllipseExecute(); });
    platform::ConnectGuarded(MaskLine, [this] { MaskLineExecute(); });
    platform::ConnectGuarded(InvertSelection, [this] { InvertSelectionExecute(); });
    platform::ConnectGuarded(LoadSelection, [this] { LoadSelectionExecute(); });
    platform::ConnectGuarded(Crop, [this] { CropExecute(); });
    platform::ConnectGuarded(SetScale, [this] { SetScaleExecute(); });

    // Texture analysis.
    platform::ConnectGuarded(TextureAnalyzer, [this] { TextureAnalyzerExecute(); });
}

void TMainForm::CreateMenus()
{
    QMenuBar* bar = menuBar();

    QMenu* F1 = bar->addMenu(QStringLiteral("&File"));
    // WindowClose is also added to the Window menu; both items are the same action, so they share
    // its enabled state.
    F1->addActions({FileNew, OpenPicture, FileSave, SaveAs, WindowClose, FileExit1});

    QMenu* Edit1 = bar->addMenu(QStringLiteral("&Edit"));
    Edit1->addActions({Undo, Zoomplus, Zoomminus});

    QMenu* Selection1 = bar->addMenu(QStringLiteral("Selection"));
    Selection1->addActions({InvertSelection, LoadSelection, Crop});

    // Equalize is offered in the Image menu, in the alphabetical place of its
    // caption.
    QMenu* Image1 = bar->addMenu(QStringLiteral("&Image"));
    Image1->addActions({AdaptiveThresold, Blur, Contrast, Despeckle, Enhance, Equalize, FindEdges,
                        FlipHorizontal, FlipVertical, Median, Normalize, ReduceNoise, ResizeImage,
                        Rotate, Sharpen, Thresold});

    QMenu* Process1 = bar->addMenu(QStringLiteral("&Process"));
    Process1->addActions({StereoAnaglyph, StereoHM, TextureAnalyzer});
    // SetScale is shown here as "Set Scale..." while the action keeps its caption "Set Scale".
    AddOwnCaptionItem(Process1, "SetScale1", "Set Scale...", SetScale);

    Window1 = bar->addMenu(QStringLiteral("&Window"));
    Window1->addAction(WindowClose);
    // Shown as "&Arrange All" and enabled together with WindowArrange.
    AddOwnCaptionItem(Window1, "Arrange1", "&Arrange All", WindowArrange);
    Window1->addActions({WindowMinimizeAll, WindowCascade, WindowTileHorizontal, WindowTileVertical});
    // The numbered list of windows is rebuilt each time the menu is about to open.
    connect(Window1, &QMenu::aboutToShow, this, [this] { platform::Guarded([&] { FillWindowMenu(); }); });

    QMenu* Help1 = bar->addMenu(QStringLiteral("&Help"));
    // Adds a named Help item whose triggered signal calls the given member function inside
    // platform::Guarded.
    auto addItem = [this, Help1](const char* name, const char* caption, void (TMainForm::*handler)()) {
        QAction* item = Help1->addAction(QString::fromUtf8(caption));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, handler] { platform::Guarded([&] { (this->*handler)(); }); });
    };
    addItem("Tessarinehelp1", "Tessarine help", &TMainForm::Tessarinehelp1Click);
    addItem("homepage1", "Home page...", &TMainForm::homepage1Click);
    Help1->addSeparator();
    addItem("donate1", "Donate...", &TMainForm::donate1Click);
    addItem("About1", "About...", &TMainForm::About1Click);
}

void TMainForm::CreateToolBar()
{
    QToolBar* ToolBar2 = addToolBar(QStringLiteral("ToolBar2"));
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    // The 30-pixel height fits the 16×16 icons with room to spare.
    ToolBar2->setFixedHeight(30);
    ToolBar2->setIconSize(QSize(16, 16));
    ToolBar2->setContentsMargins(5, 0, 0, 0);
    ToolBar2->addActions({FileNew, OpenPicture, FileSave});
    ToolBar2->addSeparator();
    ToolBar2->addActions({MaskRectangle, MaskEllipse, MaskLine});
    ToolBar2->addSeparator();
    ToolBar2->addActions({WindowCascade, WindowTileVertical, WindowTileHorizontal});
}

void TMainForm::CreateStatusBar()
{
    QStatusBar* StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Panel 0 shows long hints (see event) and panel 1 the readout; this file never writes panel
    // 2.
    const int widths[3] = {350, 300, 50};
    for (int i = 0; i < 3; ++i) {
        panels[i] = new QLabel(StatusBar1);
        panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        panels[i]->setFixedWidth(widths[i]);
        panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar1->addWidget(panels[i]);
    }
}

bool TMainForm::event(QEvent* event)
{
    // Long hints go to panel 0 only; the default status-tip handling would
    // hide the other panels behind a temporary message.
    if (event->type() == QEvent::StatusTip) {
        // The panel keeps the last tip until the next one arrives; an empty tip clears it.
        panels[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// Readout text lives in panel 1 only.
void TMainForm::SetReadout(const QString& text) { panels[1]->setText(text); }
QString TMainForm::Readout() const { return panels[1]->text(); }
QString TMainForm::LongHintPanel() const { return panels[0]->text(); }

void TMainForm::FormCreate(const QString& help_book)
{
    // Made absolute and cleaned. A missing file only gives a warning; help is still requested with
    // this path later.
    help_file = QDir::cleanPath(QFileInfo(help_book).absoluteFilePath());
    if (!QFileInfo::exists(help_file))
        platform::ShowMessage(QStringLiteral("Help file not found\n") + help_file);
    // The help viewer is part of the program, so it is always available and
    // the "HTML Help not loaded" notice never applies.
    help_system = true;
}

TImageForm* TMainForm::ActiveImageForm() const
{
    QMdiSubWindow* child = mdi_area->currentSubWindow();
    if (!child || !IsImageWindow(child)) return nullptr;
    // Both class names that IsImageWindow accepts are cast to TImageForm, so a THMForm window has
    // to be a TImageForm as well.
    return static_cast<TImageForm*>(child);
}

bool TMainForm::ShowHelpContext(int context)
{
    // Always reports success; it does not check whether the help file exists.
    platform::ui().showHelp(help_file, context);
    return true;
}

void TMainForm::Tessarinehelp1Click() { ShowHelpContext(platform::kHelpContents); }

namespace {

// Opens a web page of the Help menu; without a browser the user gets its address.
void OpenWebPage(const QString& page)
{
    // An empty address does nothing and shows no message.
    if (page.isEmpty()) return;
    if (!platform::ui().openUrl(QUrl(page)))
        platform::ShowMessage(QStringLiteral("No web browser could be started. The page is at\n") + page);
}

} // namespace

void TMainForm::homepage1Click() { OpenWebPage(platform::ReadWebPages().home); }

void TMainForm::donate1Click() { OpenWebPage(platform::ReadWebPages().donate); }

void TMainForm::About1Click()
{
    // The dialog lives on the stack and is run modally through platform::ui().
    TAboutDlg dialog;
    platform::ui().runModal(dialog);
}

std::vector<QMdiSubWindow*> TMainForm::MDIChildren() const
{
    // Activation history lists the most recently active window last.
    QList<QMdiSubWindow*> history = mdi_area->subWindowList(QMdiArea::ActivationHistoryOrder);
    // Reversing the list puts the most recent window first. For example, if A, B and C were
    // activated in that order, the result is C, B, A.
    std::vector<QMdiSubWindow*> children(history.rbegin(), history.rend());
    return children;
}

void TMainForm::AddChild(QMdiSubWindow* child)
{
    // A closed child deletes itself; its destroyed signal then triggers the refresh below.
    child->setAttribute(Qt::WA_DeleteOnClose);
    mdi_area->addSubWindow(child);
    // Every new child opens at a usable size: its own, within the workspace.
    child->resize(child->sizeHint());
    connect(child, &QObject::destroyed, this, [this] {
        // The refresh waits for the event loop, so the count of children is taken after the
        // deletion has finished.
        QTimer::singleShot(0, this, [this] { UpdateWindowActions(); });
    });
    child->show();
    // Where the workspace placed it, its caption and close box must show,
    // also once its creator has sized it for its picture.
    platform::KeepCaptionInWorkspace(child);
    // Only children that are platform::MdiChild get this extra handling while they open.
    if (auto* opening = qobject_cast<platform::MdiChild*>(child)) opening->KeepInViewWhileOpening();
    // Activating the child runs ChildActivated through subWindowActivated; the refresh after it
    // enables the Window actions.
    mdi_area->setActiveSubWindow(child);
    UpdateWindowActions();
}

void TMainForm::ChildActivated(QMdiSubWindow* window)
{
    // Only the area lost the focus (a dialog, another application): the
    // active child stays the same.
    if (!window && mdi_area->currentSubWindow()) return;
    if (window != active_child) {
        // active_child is a guarded pointer: a child already destroyed reads as null and gets no
        // FormDeactivate.
        if (auto* old = qobject_cast<platform::MdiChild*>(active_child.data())) old->FormDeactivate();
        active_child = window;
        if (auto* now = qobject_cast<platform::MdiChild*>(window)) now->FormActivate();
    }
    UpdateWindowActions();
}

void TMainForm::UpdateWindowActions()
{
    // Any child of the area counts, not just image windows.
    const bool any = !mdi_area->subWindowList().isEmpty();
    for (QAction* a : {WindowArrange, WindowMinimizeAll, WindowTileHorizontal, WindowTileVertical,
                       WindowClose, WindowCascade})
        a->setEnabled(any);
    // A window marks Save enabled as it is made and keeps the mark when it
    // goes; with none left there is nothing to save, as at start.
    if (!any) {
        FileSave->setEnabled(false);
        SaveAs->setEnabled(false);
    }
}

void TMainForm::FillWindowMenu()
{
    // Removes the previous list, including its separator, which is stored with the items.
    for (QAction* item : window_list_items) {
        Window1->removeAction(item);
        delete item;
    }
    window_list_items.clear();
    const QList<QMdiSubWindow*> children = mdi_area->subWindowList(QMdiArea::CreationOrder);
    if (children.isEmpty()) return;
    window_list_items.push_back(Window1->addSeparator());
    int number = 1;
    for (QMdiSubWindow* child : children) {
        // Items are numbered from 1 in creation order, such as "&1 Title"; the ampersand makes the
        // digit the item's access key.
        QAction* item = Window1->addAction(QStringLiteral("&%1 %2").arg(number++).arg(child->windowTitle()));
        item->setCheckable(true);
        item->setChecked(child == mdi_area->currentSubWindow());
        // The guarded pointer keeps a stale menu item from touching a window that has since
        // closed.
        QPointer<QMdiSubWindow> target(child);
        connect(item, &QAction::triggered, this, [this, target] {
            if (target) {
                if (target->isMinimized()) target->showNormal();
                mdi_area->setActiveSubWindow(target);
            }
        });
        window_list_items.push_back(item);
    }
}

void TMainForm::TileChildren(Qt::Orientation orientation)
{
    std::vector<QMdiSubWindow*> shown;
    for (QMdiSubWindow* child : mdi_area->subWindowList(QMdiArea::CreationOrder))
        if (!child->isMinimized() && child->isVisible()) shown.push_back(child);
    if (shown.empty()) return;
    // Tiles fill the viewport, the visible part of the workspace.
    const QRect area = mdi_area->viewport()->rect();
    const int n = static_cast<int>(shown.size());
    for (int i = 0; i < n; ++i) {
        QRect r;
        if (orientation == Qt::Horizontal) { // one above the other
            // Integer division splits the space without gaps. With a height of 500 and n = 3, the
            // tops are 0, 166 and 333 and the heights 166, 167 and 167.
            const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
            r = QRect(0, top, area.width(), bottom - top);
        } else { // side by side
            const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
            r = QRect(left, 0, right - left, area.height());
        }
        // A maximized child is restored first so that it takes the tile's geometry.
        if (shown[i]->isMaximized()) shown[i]->showNormal();
        shown[i]->setGeometry(r);
    }
}

void TMainForm::ArrangeMinimized()
{
    const QRect area = mdi_area->viewport()->rect();
    // Minimized children are laid out in rows from the bottom left. bottom() is height − 1, so
    // moving to y − h + 1 puts each one's lower edge on the last visible row.
    int x = 0, y = area.bottom();
    for (QMdiSubWindow* child : mdi_area->subWindowList(QMdiArea::CreationOrder)) {
        if (!child->isMinimized()) continue;
        const QSize size = child->size();
        // A new row starts only if the current row already holds a child. For example, with an
        // 800-wide area and 160-wide children, five fit, since 640 + 160 is not over 800; the
        // sixth starts a row 30 pixels higher.
        if (x + size.width() > area.width() && x > 0) { x = 0; y -= size.height(); }
        child->move(x, y - size.height() + 1);
        x += size.width();
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    bool close = false;
    // If FormClose throws, close stays false and the window stays open.
    platform::Guarded([&] { close = FormClose(); });
    if (close) event->accept();
    else event->ignore();
}

bool TMainForm::FormClose()
{
    // Ask every image and height-map window to close, in child order; the
    // first one that refuses stops the shutdown. The list is taken first, so
    // each window is asked once even if another is destroyed meanwhile.
    std::vector<QPointer<QMdiSubWindow>> windows;
    // MDIChildren lists the most recently active window first, so that one is asked first; other
    // kinds of children are not asked here.
    for (QMdiSubWindow* child : MDIChildren())
        if (IsImageWindow(child)) windows.emplace_back(child);
    for (const QPointer<QMdiSubWindow>& window : windows) {
        if (!window) continue;
        window->close();
        // close_ok is read right after each close. False stops the loop, and the windows after it
        // are not asked.
        if (!close_ok) return false;
    }
    // Cleared only when the shutdown goes ahead.
    help_system = false;
    return true;
}

