#pragma once
// The image document window: picture, selection mask, zoomed view, caption,
// undo ring.
#include "platform/MdiChild.h"

class TImageForm : public platform::MdiChild {
    Q_OBJECT
public:
    explicit TImageForm(QWidget* parent = nullptr);
};
