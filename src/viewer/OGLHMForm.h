#pragma once
// The 3-D window of one height map: hosts the 3-D view, shows the surface
// area in its caption, zooms with the wheel and offers "Options..." and
// "Statistics..." in its pop-up menu.
#include "platform/MdiChild.h"

#include <QPointer>
#include <QString>

class IHeightMapView;
class QMenu;
class QAction;

class TOGLHMForm : public platform::MdiChild {
    Q_OBJECT
public:
    explicit TOGLHMForm(QWidget* parent = nullptr);
    ~TOGLHMForm() override;

    // The 3-D view; null when none could be made. Owned through its widget.
    IHeightMapView* View() const { return view; }

    // "Height Map - " + title + " - Area: " + area.
    void SetAreaCaption(const QString& area);

    void FormActivate() override;
    // Unlinks the height-map window before the view, and its grid, go.
    void FormClose();
    void FormMouseWheelUp();
    void FormMouseWheelDown();
    // "Options...": the height-map options dialog for this window's view.
    void Options1Click();
    // "Statistics...": the scan report in a new statistics dialog.
    void Statistics1Click();

    QMenu* PopupMenu1 = nullptr;
    QAction* Options1 = nullptr;
    QAction* Statistics1 = nullptr;

    // The height-map window this window belongs to (guarded).
    QPointer<platform::MdiChild> hm_link;
    // That window's title, used in the caption.
    QString title;
    // The report of the scan that made the height map ("\r\n" line breaks).
    QString statistics;

Q_SIGNALS:
    // The height-map window must stop reading the grid: this window is
    // closing or being destroyed. Emitted once.
    void Unlinked();

protected:
    void closeEvent(QCloseEvent* event) override;
    QSize PreferredSize() const override { return {508, 434}; }

private:
    friend class OGLHMClientArea;
    void Unlink();
    void WheelTurned(int angle);

    IHeightMapView* view = nullptr;
    bool unlinked = false;
    int wheel_rest = 0;
};
