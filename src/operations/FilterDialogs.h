#pragma once
// The parameter dialogs of the image commands: one to three labelled number
// fields in a frame, and the button row. Each dialog only describes its
// fields; its command reads, checks and converts the texts after OK.
#include "platform/ParamDialog.h"

#include <initializer_list>

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The frame, the fields and the button row shared by the dialogs below.
class TOperationDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    TOperationDlg(const QString& caption, const QString& bevel_name, QWidget* parent);
    // A field beside its label, in the next row of the frame. A null `set`
    // leaves the field unfiltered.
    QLineEdit* AddField(QLabel*& label, const QString& label_name, const QString& label_text,
                        const QString& edit_name, const QString& text, const QString* set, int limit);
    // OK, Cancel and, with a context, the Help button of that name.
    QPushButton* AddButtons(int help_context = 0, const QString& help_name = QString());
    // Tab order as listed; the first has the focus when the dialog opens.
    void SetTabOrder(std::initializer_list<QWidget*> order);

    QFrame* bevel_ = nullptr;

private:
    QGridLayout* grid_ = nullptr;
    int next_row_ = 0;
};

class TFindEdgesDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TFindEdgesDlg(QWidget* parent = nullptr);
    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
};

class TMedianDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TMedianDlg(QWidget* parent = nullptr);
    QFrame* Bevel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
};

class TAdaptThresDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TAdaptThresDlg(QWidget* parent = nullptr);
    QFrame* Bevel1 = nullptr;
    QLineEdit* Edit1 = nullptr; // width
    QLabel* Label3 = nullptr;
    QLineEdit* Edit2 = nullptr; // height
    QLabel* Label1 = nullptr;
    QLineEdit* Edit3 = nullptr; // offset
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;
};

class TBlurDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TBlurDlg(QWidget* parent = nullptr);
    QFrame* Bevel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
};

class TContrastDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TContrastDlg(QWidget* parent = nullptr);
    QFrame* Bevel1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button1 = nullptr;
};

class TSharpenDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TSharpenDlg(QWidget* parent = nullptr);
    QFrame* Bevel1 = nullptr;
    QLineEdit* Edit1 = nullptr; // radius
    QLabel* Label3 = nullptr;
    QLineEdit* Edit2 = nullptr; // sigma, any text
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
};

class TThresholdDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TThresholdDlg(QWidget* parent = nullptr);
    QFrame* Bevel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button3 = nullptr;
};

class TRotateDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TRotateDlg(QWidget* parent = nullptr);
    QFrame* Bevel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
};

class TResizeDlg : public TOperationDlg {
    Q_OBJECT
public:
    explicit TResizeDlg(QWidget* parent = nullptr);
    QFrame* Bevel1 = nullptr;
    QLineEdit* Edit1 = nullptr; // width
    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit2 = nullptr; // height
};
