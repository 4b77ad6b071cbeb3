/*
 * Drives the shipped stereo pair through the main window's own commands under a ScriptedUi: each
 * open queues one file script before its trigger, then the height-map command gets two dialog
 * scripts, one that fills its parameter dialog and one that runs the progress window for real.
 * Scripts are taken in queue order, so each must be queued before the trigger whose dialog takes
 * it.
 */
#include "support/SamplePair.h"

#include "app/MainForm.h"
#include "stereo/StereoHMDlg.h"
#include "support/ScriptedUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace testing_support {

QString SamplePath(const char* name)
{
    // Resolved from this source file's folder as __FILE__ names it, two levels up, so the samples
    // are found from wherever the test runs.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../samples/") + name;
}

void OpenSamplePairAndScan(TMainForm& main_form, ScriptedUi& ui)
{
    for (const char* name : {"dome-right.png", "dome-left.png"}) {
        ui.file_scripts.push_back([name](QFileDialog& dialog) {
            dialog.selectFile(SamplePath(name));
            return true;
        });
        main_form.OpenPicture->trigger();
    }
    ui.dialog_scripts.push_back([](QDialog& d) {
        auto& dialog = dynamic_cast<TStereoHMDlg&>(d);
        dialog.ComboImageLeft->setCurrentIndex(dialog.ComboImageLeft->findText("dome-left.png"));
        dialog.ComboImageRight->setCurrentIndex(dialog.ComboImageRight->findText("dome-right.png"));
        dialog.Edit1->setText("16");
        dialog.Edit2->setText("16");
        dialog.Edit3->setText("2");
        dialog.Edit4->setText("10");
        dialog.Edit5->setText("10");
        dialog.CheckBox1->setChecked(false);
        dialog.CheckBox2->setChecked(false);
        dialog.EditResult->setText("Dome");
        return platform::mrOk;
    });
    ui.dialog_scripts.push_back(RunRealModal);
    main_form.StereoHM->trigger();
    // A few rounds of events let what the command posted after its modal ended be handled before
    // the test looks.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

} // namespace testing_support
