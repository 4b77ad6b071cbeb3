#include "platform/NumericEditFilter.h"

#include "platform/Guard.h"

#include <QEvent>
#include <QLineEdit>

namespace platform {

bool FilterRefuses(const QString& text, const QString& set, int limit)
{
    qsizetype run = 0;
    while (run < text.size() && set.contains(text[run])) ++run;
    return run != text.size() || run == limit;
}

NumericEditFilter::NumericEditFilter(QObject* parent) : QObject(parent) {}

void NumericEditFilter::Attach(QLineEdit* edit, const QString& set, int limit, std::function<void()> after)
{
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, [this, edit, set, limit, after] {
        Guarded([&] {
            EditChange(edit, set, limit);
            if (after) after();
        });
    });
}

void NumericEditFilter::EditKeyDown(QLineEdit* edit)
{
    saved_text = edit->text();
    saved_caret = edit->cursorPosition();
}

void NumericEditFilter::EditChange(QLineEdit* edit, const QString& set, int limit)
{
    if (!FilterRefuses(edit->text(), set, limit)) return;
    // Setting the text is itself a change: the restored text is filtered the
    // same way; an identical text is no change, so this never loops.
    const int caret = saved_caret;
    edit->setText(saved_text);
    edit->setCursorPosition(caret);
}

bool NumericEditFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Runs before the key takes effect.
    if (event->type() == QEvent::KeyPress)
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) EditKeyDown(edit);
    return QObject::eventFilter(watched, event);
}

} // namespace platform
