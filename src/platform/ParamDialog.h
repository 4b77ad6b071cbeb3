#pragma once
// The common frame of the parameter dialogs: modal, fixed size, centred on
// the screen; OK closes with result 1 (default button, Enter), Cancel with
// result 2 (Esc, close box); Help opens the dialog's help topic and never
// closes. Each dialog only describes its fields.
#include <QDialog>

#include <functional>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace platform {

class NumericEditFilter;

class ParamDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParamDialog(const QString& caption, QWidget* parent = nullptr);

    // The dialog's one numeric filter (shared saved text and caret).
    NumericEditFilter* Filter() const { return filter_; }
    // The help topic of the Help button and of F1; the book's contents when
    // the dialog has no Help button.
    int HelpContext() const { return help_context_; }

protected:
    // Where the dialog puts its fields, above the button row.
    QVBoxLayout* Body() const { return body_; }
    QPushButton* AddOkButton(const QString& name = QStringLiteral("OKBtn"), const QString& text = QStringLiteral("OK"));
    QPushButton* AddCancelButton(const QString& name = QStringLiteral("CancelBtn"), const QString& text = QStringLiteral("Cancel"));
    // Shows help `context` through the main window when clicked.
    QPushButton* AddHelpButton(int context, const QString& name);
    // Fixes the frame to the size of what was built.
    void FinishLayout();
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    NumericEditFilter* filter_ = nullptr;
    int help_context_;
};

// Where the Help buttons and F1 send their context numbers (the main window's
// ShowHelpContext, installed at start-up).
void SetHelpContextHandler(std::function<void(int)> handler);

// The help book's main topic, its contents.
constexpr int kHelpContents = 2;

// F1 in `window` (while it or one of its children has the focus) shows the
// help topic `context`; the key belongs to the window.
QShortcut* AddHelpKey(QWidget* window, int context);

// A number field with its name.
QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& text = QString(), int width = 80);

} // namespace platform
