#pragma once
// The message boxes of the program, all through the Ui seam.
#include "platform/Ui.h"

#include <QString>

namespace platform {

// The application title, caption of the simple message dialog and of the
// standard exception box.
inline const QString kApplicationTitle = QStringLiteral("Tessarine");

// Input and file errors: plain box, no owner, no icon, caption "Error", OK.
void ShowError(const QString& text);
// The platform's simple message dialog, captioned with the application title.
void ShowMessage(const QString& text);
// Application-modal question with Yes, No and Cancel, caption "Confirm".
BoxAnswer AskConfirm(const QString& text);
// The application's standard exception box.
void ShowException(const QString& message);
// A box with any caption and icon and one OK button (OpenGL set-up failures).
void ShowBox(const QString& caption, const QString& text, BoxIcon icon);

} // namespace platform
