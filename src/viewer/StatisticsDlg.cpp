/*
 * Fills a fixed-size dialog with a read-only, non-wrapping text box for a report, an OK button, a
 * hidden Cancel button and a Help button, then sets their tab order. SetReport turns "\r\n" breaks
 * into "\n" before showing the text, and Report returns the text as the box holds it. Esc is
 * routed in two places: the dialog's key handler clicks Help, and an event filter on the text box
 * drops Esc and Enter so that neither reaches the box or the dialog.
 */
#include "viewer/StatisticsDlg.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kHelpContext = 29;
}

TStatisticsDlg::TStatisticsDlg(QWidget* parent) : platform::ParamDialog(QStringLiteral("Statistics"), parent)
{
    setObjectName(QStringLiteral("StatisticsDlg"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    MemoStatistics = new QPlainTextEdit(this);
    MemoStatistics->setObjectName(QStringLiteral("MemoStatistics"));
    MemoStatistics->setReadOnly(true);
    MemoStatistics->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoStatistics->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoStatistics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoStatistics->setFixedSize(529, 337);
    // The memo keeps Esc and Enter to itself, as a multi-line edit does.
    MemoStatistics->installEventFilter(this);
    Body()->addWidget(MemoStatistics);

    OKBtn = AddOkButton();
    CancelBtn = AddCancelButton();
    CancelBtn->setVisible(false);
    Button3 = AddHelpButton(kHelpContext, QStringLiteral("Button3"));
    Button3->setFixedWidth(106);
    OKBtn->setFixedWidth(99);

    // Tab order is OK, Cancel, report, Help; Cancel is hidden, so it takes no focus.
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, MemoStatistics);
    setTabOrder(MemoStatistics, Button3);
    OKBtn->setFocus();
    FinishLayout();
}

void TStatisticsDlg::SetReport(const QString& text)
{
    QString shown = text;
    // A report given as "a\r\nb" shows as the two lines "a" and "b", and Report then returns
    // "a\nb", not the original text.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MemoStatistics->setPlainText(shown);
}

QString TStatisticsDlg::Report() const { return MemoStatistics->toPlainText(); }

void TStatisticsDlg::keyPressEvent(QKeyEvent* event)
{
    // Help is the button that answers Esc (the Cancel button is hidden).
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        // Accepting the event and returning before the base handler keeps the base dialog's own
        // Esc handling from running as well.
        Button3->click();
        return;
    }
    platform::ParamDialog::keyPressEvent(event);
}

bool TStatisticsDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MemoStatistics && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true ends delivery of the key press here, so the box never sees it. The
        // dialog's key handler never sees it either, so Esc typed in the report does not click
        // Help.
        if (key->matches(QKeySequence::Cancel) || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true;
    }
    // Every other event, and keys for any other watched object, go to the base filter.
    return platform::ParamDialog::eventFilter(watched, event);
}
