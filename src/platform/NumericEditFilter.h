#pragma once
// The numeric edit filter of the parameter dialogs: a field saves its text
// and caret at every key-down and gets them back after a change that put a
// character outside its set into it, or that made its length exactly the
// field's limit. One saved text and caret serve all fields of a dialog.
#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

namespace platform {

inline const QString kDigitSet = QStringLiteral("0123456789");
inline const QString kDecimalSet = QStringLiteral("0123456789.");
inline const QString kSignedDecimalSet = QStringLiteral("0123456789.-");

// True when the filter restores the saved text: the longest leading run of
// characters from `set` is not the whole text, or its length equals `limit`
// exactly (a longer text made only of allowed characters passes).
bool FilterRefuses(const QString& text, const QString& set, int limit);

class NumericEditFilter : public QObject {
    Q_OBJECT
public:
    explicit NumericEditFilter(QObject* parent);

    // Filters `edit` with `set` and `limit`; `after` runs after the filter
    // step of every change, whether or not the text was restored.
    void Attach(QLineEdit* edit, const QString& set, int limit, std::function<void()> after = {});

    // The key-down and change handlers, also callable directly.
    void EditKeyDown(QLineEdit* edit);
    void EditChange(QLineEdit* edit, const QString& set, int limit);

    QString saved_text;
    int saved_caret = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace platform
