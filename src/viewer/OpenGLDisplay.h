#pragma once
// A control that draws with OpenGL: its own context, a fixed perspective for
// its current size on every paint, and a scene supplied by DrawGLScene. It
// draws nothing of its own beyond clearing.
#include <QOpenGLWidget>
#include <QSurfaceFormat>

class TOpenGLDisplay : public QOpenGLWidget {
    Q_OBJECT
public:
    // Draws with the process's default surface format.
    explicit TOpenGLDisplay(QWidget* parent);
    TOpenGLDisplay(QWidget* parent, const QSurfaceFormat& format);
    ~TOpenGLDisplay() override;

    // What the scene needs: a compatibility context (OpenGL 1.1 immediate
    // mode and GLU), depth 16, double buffered.
    static QSurfaceFormat RequestedFormat();

    // Draws the scene before returning (once the control has been shown) and
    // has it presented; a disabled control keeps what it showed.
    virtual void Paint();

    // False after a failed set-up: the control then draws nothing.
    bool HasRenderingContext() const { return rendering_context_ready_; }

protected:
    // Checks that a context of the control's format can be made and used,
    // and reports the first step that fails, once.
    bool CreateRenderingContext();
    // The state every scene relies on.
    void InitGLState();
    // Viewport and projection for a client area of that many logical pixels.
    void ResizeViewport(int width, int height);
    // Draws the scene; the base clears colour and depth and loads the identity.
    virtual bool DrawGLScene();

    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

    int color_bits = 0;

private:
    void Build();
    // Viewport, projection and scene, when the control is enabled and set up.
    bool DrawFrame();
    bool rendering_context_ready_ = false;
    // Paint drew the frame that Qt is about to compose.
    bool fresh_frame_ = false;
};
