#pragma once
// The multiple-document frame: menus, tool bar, status bar, the action list,
// the state shared by the subsystems, and the orderly shutdown.
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <vector>

class QAction;
class QFileDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class TImageForm;
class TProgressDlg;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The help book is Doc/Tessarine.html beside the program unless one is given.
    TMainForm();
    explicit TMainForm(const QString& help_book);
    ~TMainForm() override;

    // The active child when it is an image or height-map window, else null.
    TImageForm* ActiveImageForm() const;
    bool ShowHelpContext(int context);

    // Child windows in the platform's child order: most recently focused first.
    std::vector<QMdiSubWindow*> MDIChildren() const;
    QMdiArea* MdiArea() const { return mdi_area; }
    // Shows a new child window in the frame.
    void AddChild(QMdiSubWindow* child);
    // Panel 1 of the status bar: the cursor read-out.
    void SetReadout(const QString& text);
    QString Readout() const;
    QString LongHintPanel() const;

    // Menu and action handlers.
    void Tessarinehelp1Click();
    void homepage1Click();
    void donate1Click();
    void About1Click();
    void FormClick() {}

    // File commands and zoom.
    void OpenPictureExecute();
    void OpenPictureAccept();
    void SaveAsExecute();
    void SaveAsAccept();
    void FileSaveExecute();
    void ZoomplusExecute();
    void ZoomminusExecute();
    // Undo and New.
    void UndoExecute();
    void FileNewExecute();
    // Height map.
    void StereoHMExecute();
    void HeightMapScanDone(QObject* sender);
    // Starts the scan worker behind the progress window; the worker owns the
    // planes, the grid stays in heightmap_result until the completion handler.
    void StartHeightMapScan(float* left_plane, float* right_plane, float* grid);

    // ---- Texture analysis (texture/TextureCommand.cpp) ----
    void TextureAnalyzerExecute();
    void TextureScanDone(QObject* sender);
    // Starts the scan worker behind the progress window; the worker owns the
    // grey picture, the feature buffers stay in their members until the
    // completion handler frees them.
    void StartTextureScan(unsigned char* grey, int direction);
    // Frees every feature buffer that is set and clears its member.
    void FreeFeatureMaps();

    // ---- Image operations (src/operations/): the twelve filters on the
    // picture or its selection, rotate, flip, resize, and the anaglyph ----
    void FindEdgesExecute();
    void MedianExecute();
    void AdaptiveThresoldExecute();
    void BlurExecute();
    void ContrastExecute();
    void DespeckleExecute();
    void EnhanceExecute();
    void EqualizeExecute();
    void NormalizeExecute();
    void ReduceNoiseExecute();
    void SharpenExecute();
    void ThresoldExecute();
    void RotateExecute();
    void FlipVerticalExecute();
    void FlipHorizontalExecute();
    void ResizeImageExecute();
    void StereoAnaglyphExecute();

    // ---- Selection tools, selection commands and the length scale ----
    // The three tools: each sets mask_tool and checks its own action only.
    void MaskRectangleExecute();
    void MaskEllipseExecute();
    void MaskLineExecute();
    void InvertSelectionExecute();
    void LoadSelectionExecute();
    void CropExecute();
    // OK stores the scale and the unit and renews the height-map windows'
    // areas; any other ending removes the scale.
    void SetScaleExecute();

    // ---- File commands and zoom: the picture dialogs and the save steps,
    // which act on a given window (the close prompt saves the closing one) ----
    void CreatePictureDialogs();
    // Writes the window's picture; false, after the message, when it failed.
    bool WritePicture(TImageForm* target, const QString& file_name);
    void SaveAsTarget(TImageForm* target);
    void SaveAsAcceptTarget(TImageForm* target);
    void FileSaveTarget(TImageForm* target);

    // ---- Actions, in the order of the action list ----
    QAction* OpenPicture = nullptr;
    QAction* WindowArrange = nullptr;
    QAction* WindowMinimizeAll = nullptr;
    QAction* WindowTileHorizontal = nullptr;
    QAction* WindowTileVertical = nullptr;
    QAction* WindowClose = nullptr;
    QAction* WindowCascade = nullptr;
    QAction* Rotate = nullptr;
    QAction* Zoomplus = nullptr;
    QAction* Zoomminus = nullptr;
    QAction* StereoHM = nullptr;
    QAction* StereoAnaglyph = nullptr;
    QAction* TextureAnalyzer = nullptr;
    QAction* FindEdges = nullptr;
    QAction* AdaptiveThresold = nullptr;
    QAction* Blur = nullptr;
    QAction* Contrast = nullptr;
    QAction* Despeckle = nullptr;
    QAction* Enhance = nullptr;
    QAction* Equalize = nullptr;
    QAction* FlipVertical = nullptr;
    QAction* FlipHorizontal = nullptr;
    QAction* Median = nullptr;
    QAction* Normalize = nullptr;
    QAction* ResizeImage = nullptr;
    QAction* Sharpen = nullptr;
    QAction* Thresold = nullptr;
    QAction* FileSave = nullptr;
    QAction* SaveAs = nullptr;
    QAction* FileExit1 = nullptr;
    QAction* FileNew = nullptr;
    QAction* MaskEllipse = nullptr;
    QAction* MaskRectangle = nullptr;
    QAction* MaskLine = nullptr;
    QAction* LoadSelection = nullptr;
    QAction* InvertSelection = nullptr;
    QAction* SetScale = nullptr;
    QAction* Undo = nullptr;
    QAction* Crop = nullptr;
    QAction* ReduceNoise = nullptr;
    // The whole list, in order. Each action carries the dynamic properties
    // "category" and "className" ("TAction" or its standard kind).
    std::vector<QAction*> ActionList1;

    // The dialogs of the open-picture and save-picture actions, kept for the
    // whole run so that each remembers its folder and file name.
    QFileDialog* open_dialog = nullptr;
    QFileDialog* save_dialog = nullptr;

    // Where New finds its template when the current folder holds none:
    // beside the program (with a trailing "/").
    QString template_folder;

    // ---- Shared state, in declaration order ----
    QString magick_config_env;
    float* heightmap_result = nullptr;
    unsigned char* asm_map = nullptr;
    unsigned char* idm_map = nullptr;
    unsigned char* entropy_map = nullptr;
    unsigned char* contrast_map = nullptr;
    unsigned char* correlation_map = nullptr;
    QPointer<TProgressDlg> progress_dlg;
    std::int32_t window_height = 0;
    std::int32_t window_width = 0;
    std::int32_t zone_right = 0;
    std::int32_t zone_left = 0;
    float tilt_angle = 0.0f;
    std::int32_t image_width = 0;
    std::int32_t image_height = 0;
    std::int32_t glcm_step = 0;
    bool discard_right = false;
    bool discard_left = false;
    std::int32_t n_points = 0;
    std::int32_t loess = 0;
    std::int32_t loess_points = 0;
    QString result_name;
    bool help_system = false; // the help viewer stands in for the help kit
    QString help_file;
    std::uint32_t start_ticks = 0;
    std::int32_t mask_tool = 1;
    double line_length = 0.0;
    double scale = 0.0;
    QString scale_unit;
    bool close_ok = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate(const QString& help_book);
    bool FormClose();
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void ChildActivated(QMdiSubWindow* window);
    void UpdateWindowActions();
    void FillWindowMenu();
    void TileChildren(Qt::Orientation orientation);
    void ArrangeMinimized();

    QMdiArea* mdi_area = nullptr;
    QMenu* Window1 = nullptr;
    std::vector<QAction*> window_list_items;
    QLabel* panels[3] = {nullptr, nullptr, nullptr};
    QPointer<QMdiSubWindow> active_child;
};

// The main form; other windows reach the shared state through it.
extern TMainForm* MainForm;
