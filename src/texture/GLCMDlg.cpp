/*
 * Builds the texture analyser's parameter dialog and reads its step direction back. The
 * constructor lays out the picture chooser, then a step box with size and direction, a
 * rectangle-size box and the feature check boxes. It then adds the buttons, finishes the layout,
 * limits the three edits to digits and fills the chooser. ChosenDirection turns the direction
 * box's state into degrees, or into -1 when the typed text matches no entry.
 */
#include "texture/GLCMDlg.h"

#include "app/MainForm.h"
#include "platform/ImageChooser.h"
#include "platform/NumericEditFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The parent widget owns the label. The Latin-1 name becomes its object name, as it does for the
// check boxes below.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Every feature starts ticked, so all five maps are computed unless the user clears some of them.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(true);
    return box;
}

} // namespace

TGLCMDlg::TGLCMDlg(QWidget* parent) : ParamDialog(QStringLiteral("Texture analyzer"), parent)
{
    auto* GroupBox1 = new QGroupBox(QStringLiteral("Image:"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* image = new QVBoxLayout(GroupBox1);
    ComboImages = new QComboBox(GroupBox1);
    ComboImages->setObjectName(QStringLiteral("ComboImages"));
    platform::MakeImageChooser(ComboImages);
    ComboImages->setMinimumWidth(360);
    image->addWidget(ComboImages);
    Body()->addWidget(GroupBox1);

    auto* columns = new QHBoxLayout();
    Body()->addLayout(columns);
    auto* left = new QVBoxLayout();
    columns->addLayout(left);

    auto* GroupBox2 = new QGroupBox(QStringLiteral("Step:"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* step = new QFormLayout(GroupBox2);
    Label3 = MakeLabel(GroupBox2, "Label3", QStringLiteral("Step size in pixels:"));
    Edit2 = platform::MakeEdit(GroupBox2, QStringLiteral("Edit2"), QStringLiteral("1"), 40);
    step->addRow(Label3, Edit2);
    Label4 = MakeLabel(GroupBox2, "Label4", QStringLiteral("Direction of the step:"));
    ComboBox2 = new QComboBox(GroupBox2);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The box is editable but takes no new entries, so the list stays at the four items that
    // ChosenDirection maps through its table of degrees.
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->addItems({QStringLiteral("0 Degrees"), QStringLiteral("90 Degrees"), QStringLiteral("180 Degrees"),
                         QStringLiteral("270 Degrees")});
    ComboBox2->setCurrentIndex(0);
    step->addRow(Label4, ComboBox2);
    left->addWidget(GroupBox2);

    auto* GroupBox3 = new QGroupBox(QStringLiteral("Enter the size of the reference rectangle:"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* size = new QFormLayout(GroupBox3);
    Label7 = MakeLabel(GroupBox3, "Label7", QStringLiteral("Width:"));
    Edit4 = platform::MakeEdit(GroupBox3, QStringLiteral("Edit4"), QStringLiteral("7"), 40);
    size->addRow(Label7, Edit4);
    Label8 = MakeLabel(GroupBox3, "Label8", QStringLiteral("Height:"));
    Edit5 = platform::MakeEdit(GroupBox3, QStringLiteral("Edit5"), QStringLiteral("7"), 40);
    size->addRow(Label8, Edit5);
    left->addWidget(GroupBox3);

    auto* GroupBox4 = new QGroupBox(QStringLiteral("Calculations:"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    auto* features = new QVBoxLayout(GroupBox4);
    CheckBox1 = MakeCheckBox(GroupBox4, "CheckBox1", QStringLiteral("Entropy"));
    CheckBox4 = MakeCheckBox(GroupBox4, "CheckBox4", QStringLiteral("Angular second moment"));
    CheckBox2 = MakeCheckBox(GroupBox4, "CheckBox2", QStringLiteral("Contrast"));
    CheckBox3 = MakeCheckBox(GroupBox4, "CheckBox3", QStringLiteral("Correlation"));
    CheckBox5 = MakeCheckBox(GroupBox4, "CheckBox5", QStringLiteral("Inverse difference moment"));
    // The boxes appear in feature order (entropy, angular second moment, contrast, correlation,
    // inverse difference moment), not in the order of their names.
    for (QCheckBox* box : {CheckBox1, CheckBox4, CheckBox2, CheckBox3, CheckBox5}) features->addWidget(box);
    features->addStretch(1);
    columns->addWidget(GroupBox4);

    OKBtn = AddOkButton();
    CancelBtn = AddCancelButton();
    Button1 = AddHelpButton(30, QStringLiteral("Button1"));
    FinishLayout();

    // Only digits pass the filter, so a negative step or size cannot be typed. The command still
    // refuses an empty or zero value.
    for (QLineEdit* edit : {Edit2, Edit4, Edit5}) Filter()->Attach(edit, platform::kDigitSet, 3);

    FormCreate();
}

void TGLCMDlg::FormCreate()
{
    // Without a main form the chooser keeps whatever MakeImageChooser left in it.
    if (MainForm) platform::FillImageChoosers(MainForm->MDIChildren(), {ComboImages});
}

int TGLCMDlg::ChosenDirection() const
{
    static constexpr int kDirections[] = {0, 90, 180, 270};
    const int index = ComboBox2->currentIndex();
    // Qt keeps the index when the user types over the text: a text that
    // names none of the entries counts as no direction; one that names an
    // entry chooses it.
    const int named = ComboBox2->findText(ComboBox2->currentText(), Qt::MatchExactly);
    // If the index is 1 and the user types "180 Degrees", the text differs from itemText(1), so
    // findText supplies 2 and the result is 180. If the user types "45", named is -1 and so is the
    // result.
    const int chosen = index >= 0 && ComboBox2->currentText() == ComboBox2->itemText(index) ? index : named;
    // The range check keeps the index inside the four-entry table, even if more items were ever
    // listed.
    return chosen >= 0 && chosen < 4 ? kDirections[chosen] : -1;
}
