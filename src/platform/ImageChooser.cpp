/*
 * Lists image windows in editable combo boxes and reads back the chosen one. FillImageChoosers
 * stores each window as a QObject pointer in its entry's data, and ChosenWindow takes it back out,
 * refusing a selection whose text the user has typed over. MakeImageChooser and the empty case of
 * FillImageChoosers both leave a box with no entry and the placeholder text.
 */
#include "platform/ImageChooser.h"

#include "platform/MdiChild.h"

#include <QComboBox>
#include <QMdiSubWindow>

namespace platform {

void MakeImageChooser(QComboBox* box)
{
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCurrentIndex(-1);
    box->setEditText(QStringLiteral("Choose image"));
}

void FillImageChoosers(const std::vector<QMdiSubWindow*>& children, std::initializer_list<QComboBox*> choosers)
{
    for (QMdiSubWindow* child : children) {
        const QString name = ClassName(child);
        // The most-derived class name must match exactly, so a subclass of either form is skipped.
        if (name != QLatin1String("TImageForm") && name != QLatin1String("THMForm")) continue;
        auto* window = static_cast<MdiChild*>(child);
        for (QComboBox* box : choosers)
            box->addItem(window->GetTitle(), QVariant::fromValue(static_cast<QObject*>(window)));
    }
    for (QComboBox* box : choosers) {
        if (box->count() > 0) box->setCurrentIndex(0);
        else { box->setCurrentIndex(-1); box->setEditText(QStringLiteral("Choose image")); }
    }
}

MdiChild* ChosenWindow(const QComboBox* box)
{
    const int index = box->currentIndex();
    if (index < 0) return nullptr;
    // Qt keeps the index when the user types over the text.
    if (box->currentText() != box->itemText(index)) return nullptr;
    return qobject_cast<MdiChild*>(box->itemData(index).value<QObject*>());
}

} // namespace platform
