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
    // A new child takes that size where the workspace placed it, its caption
    // and close box kept in view.
    void OpenAtPreferredSize();

protected:
    // Each kind of child says what size shows it well.
    virtual QSize PreferredSize() const { return QMdiSubWindow::sizeHint(); }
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
