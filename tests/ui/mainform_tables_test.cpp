// The main window's fixed tables, row by row: the action list with its
// captions, short-cuts and hints, the menus in their order, and where the
// imaging library looks for its configuration.
#include "support/AppFixture.h"

#include "platform/Environment.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include <vector>

using testing_support::AppFixture;

namespace {

// One expected action, field by field as the tests compare it. An empty string means no short-cut
// or no hint, and it is compared like any other text.
struct ActionRow {
    const char* name;
    const char* class_name;
    const char* category;
    const char* caption;
    const char* shortcut;
    const char* short_hint; // tool tip
    const char* long_hint;  // status bar, panel 0
    // Enabled state right after start-up, before any image window exists.
    bool enabled;
};

// In list order.
const ActionRow kActionList[] = {
    {"OpenPicture", "TOpenPicture", "Dialog", "&Open File...", "Ctrl+O", "Open Picture", "Open Picture", true},
    {"WindowArrange", "TWindowArrange", "Window", "&Arrange", "", "", "", false},
    {"WindowMinimizeAll", "TWindowMinimizeAll", "Window", "&Minimize All", "", "Minimize All", "Minimize All", false},
    {"WindowTileHorizontal", "TWindowTileHorizontal", "Window", "Tile &Horizontally", "", "Tile Horizontal", "Tile Horizontal", false},
    {"WindowTileVertical", "TWindowTileVertical", "Window", "Tile &Vertically", "", "Tile Vertical", "Tile Vertical", false},
    {"WindowClose", "TWindowClose", "Window", "&Close", "", "Close", "Close", false},
    {"WindowCascade", "TWindowCascade", "Window", "C&ascade", "", "Cascade", "Cascade", false},
    {"Rotate", "TAction", "Image", "Rotate...", "", "", "", false},
    {"Zoomplus", "TAction", "Image", "Zoom +", "Ctrl+P", "", "", false},
    {"Zoomminus", "TAction", "Image", "Zoom -", "Ctrl+M", "", "", false},
    {"StereoHM", "TAction", "Process", "Calculate height map...", "", "", "", false},
    {"StereoAnaglyph", "TAction", "Process", "Make stereo anaglyph...", "", "", "", false},
    {"TextureAnalyzer", "TAction", "Process", "Texture analyzer...", "", "", "", false},
    {"FindEdges", "TAction", "Image", "Find edges...", "", "", "", false},
    {"AdaptiveThresold", "TAction", "Image", "Adaptive thresold...", "", "", "", false},
    {"Blur", "TAction", "Image", "Blur...", "", "", "", false},
    {"Contrast", "TAction", "Image", "Contrast...", "", "", "", false},
    {"Despeckle", "TAction", "Image", "Despeckle", "", "", "", false},
    {"Enhance", "TAction", "Image", "Enhance", "", "", "", false},
    {"Equalize", "TAction", "Image", "Equalize", "", "", "", false},
    {"FlipVertical", "TAction", "Image", "Flip vertical", "", "", "", false},
    {"FlipHorizontal", "TAction", "Image", "Flip horizontal", "", "", "", false},
    {"Median", "TAction", "Image", "Median...", "", "", "", false},
    {"Normalize", "TAction", "Image", "Normalize", "", "", "", false},
    {"ResizeImage", "TAction", "Image", "Resize...", "", "", "", false},
    {"Sharpen", "TAction", "Image", "Sharpen...", "", "", "", false},
    {"Thresold", "TAction", "Image", "Thresold...", "", "", "", false},
    {"FileSave", "TAction", "File", "Save", "Ctrl+S", "Save Image...", "Save Image...", false},
    {"SaveAs", "TSavePicture", "Dialog", "&Save As...", "", "Save Image As...", "Save Image As...", false},
    {"FileExit1", "TFileExit", "File", "E&xit", "", "Exit", "Quits the application", true},
    {"FileNew", "TAction", "File", "New...", "", "Creates a new image", "Creates a new image", true},
    {"MaskEllipse", "TAction", "Image", "Ellipse", "",
     "Ellipse tool. Hold Shift to add to selection. Alt or Ctrl subtracts from selection",
     "Ellipse tool. Hold Shift to add to selection. Alt or Ctrl subtracts from selection", false},
    {"MaskRectangle", "TAction", "Image", "MaskRectangle", "",
     "Rectangle tool. Hold Shift to add to selection. Alt or Ctrl subtracts from selection",
     "Rectangle tool. Hold Shift to add to selection. Alt or Ctrl subtracts from selection", false},
    {"MaskLine", "TAction", "Image", "MaskLine", "", "Line tool.", "Line tool.", false},
    {"LoadSelection", "TAction", "Image", "Load...", "", "", "", false},
    {"InvertSelection", "TAction", "Image", "Invert", "", "", "", false},
    {"SetScale", "TAction", "Process", "Set Scale", "", "", "", true},
    {"Undo", "TAction", "Image", "Undo", "Ctrl+Z", "", "", false},
    {"Crop", "TAction", "Image", "Crop", "", "", "", false},
    {"ReduceNoise", "TAction", "Image", "Reduce noise", "", "", "", false},
};

// "name=caption" of each item, "|" for a separator; an item that is an
// action of the list shows that action's caption.
QStringList Items(const QMenu* menu)
{
    QStringList items;
    // actions() gives the items in the order the menu shows them, so a compared list checks order
    // as well as content.
    for (const QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("|") : a->objectName() + "=" + a->text());
    return items;
}

} // namespace

TEST_F(AppFixture, ActionListHasEveryCommandWithItsTextsShortCutAndHints)
{
    // Both sizes must agree before the loop, so the index can never run past either the table or
    // ActionList1.
    const std::size_t rows = std::size(kActionList);
    ASSERT_EQ(main_form->ActionList1.size(), rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const ActionRow& row = kActionList[i];
        const QAction* action = main_form->ActionList1[i];
        // Each failure names its row, since the rows are otherwise told apart only by index.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(action->objectName(), row.name);
        // Class name and category are dynamic properties read back as strings. A missing property
        // gives an empty string and fails the comparison.
        EXPECT_EQ(action->property("className").toString(), row.class_name);
        EXPECT_EQ(action->property("category").toString(), row.category);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.caption));
        // An empty short-cut text makes an empty QKeySequence, so a row without a short-cut also
        // checks that the action has none.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
        // Without a hint Qt makes a tool tip from the caption; only tool
        // buttons show tool tips, and every action on one has a hint.
        if (*row.short_hint) {
            EXPECT_EQ(action->toolTip(), QString::fromUtf8(row.short_hint));
        }
        // The status tip is compared even when it is empty, so an action without a long hint must
        // have none.
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(row.long_hint));
        // Only four rows start enabled: OpenPicture, FileExit1, FileNew and SetScale.
        EXPECT_EQ(action->isEnabled(), row.enabled);
    }
}

TEST_F(AppFixture, MenusHoldTheirItemsInOrder)
{
    // Each menu title with its items as Items renders them, in menu bar order. Items with a name
    // outside the list, such as SetScale1 or Arrange1, are separate menu actions with captions of
    // their own.
    const std::vector<std::pair<QString, QStringList>> menus = {
        {"&File", {"FileNew=New...", "OpenPicture=&Open File...", "FileSave=Save", "SaveAs=&Save As...",
                   "WindowClose=&Close", "FileExit1=E&xit"}},
        {"&Edit", {"Undo=Undo", "Zoomplus=Zoom +", "Zoomminus=Zoom -"}},
        {"Selection", {"InvertSelection=Invert", "LoadSelection=Load...", "Crop=Crop"}},
        // Alphabetical by caption; Equalize, which has no item of its own in
        // the list, stands in its alphabetical place.
        {"&Image", {"AdaptiveThresold=Adaptive thresold...", "Blur=Blur...", "Contrast=Contrast...",
                    "Despeckle=Despeckle", "Enhance=Enhance", "Equalize=Equalize", "FindEdges=Find edges...",
                    "FlipHorizontal=Flip horizontal", "FlipVertical=Flip vertical", "Median=Median...",
                    "Normalize=Normalize", "ReduceNoise=Reduce noise", "ResizeImage=Resize...",
                    "Rotate=Rotate...", "Sharpen=Sharpen...", "Thresold=Thresold..."}},
        {"&Process", {"StereoAnaglyph=Make stereo anaglyph...", "StereoHM=Calculate height map...",
                      "TextureAnalyzer=Texture analyzer...", "SetScale1=Set Scale..."}},
        {"&Window", {"WindowClose=&Close", "Arrange1=&Arrange All", "WindowMinimizeAll=&Minimize All",
                     "WindowCascade=C&ascade", "WindowTileHorizontal=Tile &Horizontally",
                     "WindowTileVertical=Tile &Vertically"}},
        {"&Help", {"Tessarinehelp1=Tessarine help", "homepage1=Home page...", "|", "donate1=Donate...",
                   "About1=About..."}},
    };
    // Exactly seven entries are expected on the bar, so an extra or missing menu stops the test
    // before indexing.
    const QList<QAction*> bar = main_form->menuBar()->actions();
    ASSERT_EQ(static_cast<std::size_t>(bar.size()), menus.size());
    for (std::size_t i = 0; i < menus.size(); ++i) {
        SCOPED_TRACE(menus[i].first.toStdString());
        EXPECT_EQ(bar[i]->text(), menus[i].first);
        // Asserted so that Items is never handed a null menu.
        ASSERT_NE(bar[i]->menu(), nullptr);
        EXPECT_EQ(Items(bar[i]->menu()), menus[i].second);
    }
    // The items of the list are its actions, so they share caption, short-cut,
    // hint and enabled state.
    for (const QAction* item : bar[0]->menu()->actions())
        EXPECT_NE(std::find(main_form->ActionList1.begin(), main_form->ActionList1.end(), item),
                  main_form->ActionList1.end())
            << item->objectName().toStdString();
}

TEST_F(AppFixture, TheImagingLibraryReadsItsConfigurationFromTheConfigFolderBesideTheProgram)
{
    // The folder name is joined with no separator, so ProgramFolder must end in one.
    const QString folder = platform::ProgramFolder() + "config";
    EXPECT_EQ(main_form->magick_config_env, folder);
    // The process environment is checked as well as the form's field, because ImageMagick takes
    // its configuration path from MAGICK_CONFIGURE_PATH.
    EXPECT_EQ(QString::fromLocal8Bit(qgetenv("MAGICK_CONFIGURE_PATH")), folder);
    // The folder must also exist on disk beside the program, not just be named.
    EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
}
