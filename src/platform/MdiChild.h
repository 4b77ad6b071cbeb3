#pragma once
// A child window of the main window. The main window tells it when it
// becomes the active child and when it stops being it.
#include <QMdiSubWindow>

namespace platform {

class MdiChild : public QMdiSubWindow {
    Q_OBJECT
public:
    using QMdiSubWindow::QMdiSubWindow;
    virtual void FormActivate() {}
    virtual void FormDeactivate() {}
    // The name shown in image choosers.
    virtual QString GetTitle() const { return windowTitle(); }
    // The size a new child opens at and that Cascade gives it: the size it
    // prefers, no larger than the workspace it stands in.
    QSize sizeHint() const override;
    // From now until control returns to the event loop, while its creator
    // fills it and sizes it for what it shows, every size the child takes
    // keeps its caption and close box in the workspace.
    void KeepInViewWhileOpening();

protected:
    // The outer width at which the title bar shows the whole caption as it
    // stands, whatever the workspace.
    int WidthShowingCaption() const;
    // Each kind of child says what size shows it well.
    virtual QSize PreferredSize() const { return QMdiSubWindow::sizeHint(); }
    void resizeEvent(QResizeEvent* event) override;

private:
    bool opening_ = false;
};

// Keeps a child's caption and close box inside the workspace: a child that
// reaches past the right or bottom edge (or before the left or top one) moves
// to the left or the top; the size stays.
void KeepCaptionInWorkspace(QMdiSubWindow* child);

// The class name that the commands test ("TImageForm", "THMForm", ...).
inline QString ClassName(const QObject* object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}

} // namespace platform
