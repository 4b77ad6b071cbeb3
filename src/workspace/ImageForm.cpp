#include "workspace/ImageForm.h"

TImageForm::TImageForm(QWidget* parent) : platform::MdiChild(parent)
{
    setWindowTitle(QStringLiteral("Image"));
}
