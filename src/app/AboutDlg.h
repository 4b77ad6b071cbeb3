#pragma once
#include <QDialog>

// Name, version and what the program does.
class TAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAboutDlg(QWidget* parent = nullptr);
};
