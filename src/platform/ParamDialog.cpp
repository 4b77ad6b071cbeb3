/*
 * Builds the common frame of the parameter dialogs and routes their help requests. One
 * process-wide handler, set by SetHelpContextHandler, receives the context numbers of every Help
 * button and F1 key; ShowHelp runs it inside Guarded and does nothing while none is set. The
 * constructor lays out a body above a button row; a dialog then adds its fields and buttons and
 * calls FinishLayout last, so that the closing stretch and the fixed size cover everything built.
 */
#include "platform/ParamDialog.h"

#include "platform/Guard.h"
#include "platform/NumericEditFilter.h"
#include "platform/Ui.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace platform {
namespace {
std::function<void(int)>& HelpHandler()
{
    // A function-local static, so it exists before any dialog or shortcut reads it.
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void SetHelpContextHandler(std::function<void(int)> handler) { HelpHandler() = std::move(handler); }

namespace {
void ShowHelp(int context)
{
    Guarded([context] {
        if (HelpHandler()) HelpHandler()(context);
    });
}
} // namespace

QShortcut* AddHelpKey(QWidget* window, int context)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [context] { ShowHelp(context); });
    return key;
}

ParamDialog::ParamDialog(const QString& caption, QWidget* parent) : QDialog(parent), help_context_(kHelpContents)
{
    setWindowTitle(caption);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    filter_ = new NumericEditFilter(this);
    auto* outer = new QVBoxLayout(this);
    body_ = new QVBoxLayout();
    buttons_ = new QHBoxLayout();
    // Stretches on both sides of the buttons centre the row; the right-hand one is added by
    // FinishLayout.
    buttons_->addStretch(1);
    outer->addLayout(body_);
    outer->addLayout(buttons_);
    // F1 asks for the dialog's topic as it stands when pressed (its Help
    // button may come later in the building).
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] { ShowHelp(help_context_); });
}

QPushButton* ParamDialog::AddOkButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
    buttons_->addWidget(button);
    return button;
}

QPushButton* ParamDialog::AddCancelButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, &QDialog::reject);
    buttons_->addWidget(button);
    return button;
}

QPushButton* ParamDialog::AddHelpButton(int context, const QString& name)
{
    auto* button = new QPushButton(QStringLiteral("Help"), this);
    button->setObjectName(name);
    // F1 follows the last Help button added, while each button keeps the context it captured.
    help_context_ = context;
    connect(button, &QPushButton::clicked, this, [context] { ShowHelp(context); });
    buttons_->addWidget(button);
    return button;
}

void ParamDialog::FinishLayout()
{
    buttons_->addStretch(1);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void ParamDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres on the primary screen's available area each time the dialog shows; with no screen it
    // stays where Qt put it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& text, int width)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    return edit;
}

} // namespace platform
