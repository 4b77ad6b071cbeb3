#pragma once
// Shows the report of a height-map scan, read-only. Help answers Esc, except
// while the report has the focus; the dialog closes through OK or its close box.
#include "platform/ParamDialog.h"

class QPlainTextEdit;
class QPushButton;

class TStatisticsDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    explicit TStatisticsDlg(QWidget* parent = nullptr);

    // The report with "\r\n" line breaks.
    void SetReport(const QString& text);
    QString Report() const;

    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;  // present but never shown
    QPlainTextEdit* MemoStatistics = nullptr;
    QPushButton* Button3 = nullptr;    // "Help"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
