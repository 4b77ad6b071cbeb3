/*
 * Wrappers that build a box request for the Ui seam; each box here has one OK button except
 * AskConfirm's, and only AskConfirm returns the answer.
 */
#include "platform/Messages.h"

namespace platform {

void ShowError(const QString& text) { ShowBox(QStringLiteral("Error"), text, BoxIcon::None); }

void ShowMessage(const QString& text) { ShowBox(kApplicationTitle, text, BoxIcon::None); }

BoxAnswer AskConfirm(const QString& text)
{
    return ui().showBox({QStringLiteral("Confirm"), text, BoxIcon::Question, BoxButtons::YesNoCancel});
}

void ShowException(const QString& message) { ShowBox(kApplicationTitle, message, BoxIcon::Stop); }

void ShowBox(const QString& caption, const QString& text, BoxIcon icon)
{
    ui().showBox({caption, text, icon, BoxButtons::Ok});
}

} // namespace platform
