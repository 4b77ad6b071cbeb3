/*
 * Builds the Set Scale dialog: a grid with the pixel distance, the known distance and the unit, a
 * scale label spanning both columns beneath them, and OK, Cancel and help buttons. Editing any of
 * the three fields recomputes scale and the label. Construction ends by filling the pixel distance
 * from the main window's last line length, which triggers that recomputation once.
 */
#include "workspace/SetScaleDlg.h"

#include "app/MainForm.h"
#include "platform/Guard.h"
#include "platform/NumericEditFilter.h"
#include "platform/core/Convert.h"
#include "workspace/core/SelectionShapes.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TSetScaleDlg::TSetScaleDlg(QWidget* parent) : ParamDialog(QStringLiteral("Set Scale"), parent)
{
    setObjectName(QStringLiteral("SetScaleDlg"));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* grid = new QGridLayout(Bevel1);
    grid->setContentsMargins(8, 8, 48, 8);
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), Bevel1);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    Label1 = label("Label1", "Distance in pixels: (Set with the line tool)");
    Label1->setWordWrap(true);
    Label1->setFixedWidth(101);
    Label2 = label("Label2", "Known distance:");
    Label3 = label("Label3", "Unit:");
    Label4 = label("Label4", "Scale:");
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Edit1 = platform::MakeEdit(Bevel1, QStringLiteral("Edit1"), QStringLiteral("0.00"), 81);
    Edit2 = platform::MakeEdit(Bevel1, QStringLiteral("Edit2"), QStringLiteral("0.00"), 81);
    // The unit starts as micrometres.
    Edit3 = platform::MakeEdit(Bevel1, QStringLiteral("Edit3"), QString::fromUtf8("\u00B5m"), 81);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Edit3, 2, 1);
    grid->addWidget(Label4, 3, 0, 1, 2);
    Body()->addWidget(Bevel1);

    OKBtn = AddOkButton();
    CancelBtn = AddCancelButton();
    Button1 = AddHelpButton(kHelpContext, QStringLiteral("Button1"));
    FinishLayout();
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, Button1);

    auto update = [this] { UpdateScaleLabel(); };
    // Each distance edit accepts decimal digits, stops a typed text at 6 characters, and calls
    // update after each change. The unit edit has no filter, so its own textChanged connection
    // recomputes, wrapped in platform::Guarded.
    Filter()->Attach(Edit1, platform::kDecimalSet, kEditLimit, update);
    Filter()->Attach(Edit2, platform::kDecimalSet, kEditLimit, update);
    connect(Edit3, &QLineEdit::textChanged, this, [this] { platform::Guarded([&] { UpdateScaleLabel(); }); });

    // This must run after the handlers are attached; otherwise setting the first text would
    // produce no label.
    FormCreate();
}

void TSetScaleDlg::FormCreate()
{
    // Without a main window the pixel distance starts at 0.
    const double length = MainForm ? MainForm->line_length : 0.0;
    // Runs the change handler: the filter, then the label.
    Edit1->setText(QString::fromStdString(platform::FormatGeneral(length, 4)));
}

void TSetScaleDlg::UpdateScaleLabel()
{
    std::string label;
    // ComputeScale fills scale and the label text. The label is set only when it succeeds, so a
    // known distance of 0 keeps the previous scale and label.
    if (workspace::ComputeScale(Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString(),
                                scale, label))
        Label4->setText(QString::fromStdString(label));
}
