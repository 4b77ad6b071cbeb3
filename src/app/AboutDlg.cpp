/*
 * Builds a modal About dialog with the program name, the version text, a wrapped description and
 * an OK button that accepts it.
 */
#include "app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("About"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("<b>Tessarine</b>"), this);
    name->setObjectName(QStringLiteral("ProductName"));
    // TESSARINE_VERSION must be defined at build time as a string literal, because QStringLiteral
    // only takes literals.
    auto* version = new QLabel(QStringLiteral("Version ") + QStringLiteral(TESSARINE_VERSION), this);
    version->setObjectName(QStringLiteral("Version"));
    auto* text = new QLabel(QStringLiteral(
        "Measures the relief of a surface from a stereo pair of tilted images "
        "and analyses image texture."), this);
    text->setObjectName(QStringLiteral("Comments"));
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // The dialog keeps its layout's preferred size, but never less than 320×150, and is then fixed
    // so it can't be resized.
    setFixedSize(sizeHint().expandedTo(QSize(320, 150)));
}
