#pragma once
// The height-map options dialog: zoom, mesh step and vertical exaggeration of
// one 3-D view, applied live while "Preview" is ticked.
#include "platform/ParamDialog.h"

#include <QPointer>

class IHeightMapView;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class THMOptionsDlg : public platform::ParamDialog {
    Q_OBJECT
public:
    explicit THMOptionsDlg(QWidget* parent = nullptr);

    // Fills the fields from the view and enables them (with "Preview" ticked
    // this applies them once). Without a view the fields stay disabled.
    void LoadFrom(IHeightMapView* view);
    // Applies the three fields to the view. Throws the platform's conversion
    // error for a field that is no number.
    void ApplyOptions();
    // The percentage label, then ApplyOptions when "Preview" is ticked.
    void ControlsChange();

    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IHeightMapView* view_ = nullptr;
    // The view's widget: nothing is applied once it is gone.
    QPointer<QWidget> view_widget_;
};

// The 3-D window's "Options..." command: a new dialog filled from `view`, run
// modally, applied once more on OK. A conversion error reaches the standard
// exception box; nothing escapes.
void RunOptionsCommand(IHeightMapView* view);
