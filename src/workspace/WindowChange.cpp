#include "workspace/WindowChange.h"

#include "platform/Messages.h"
#include "workspace/ImageForm.h"

namespace workspace {

QString FailureMessage(const QString& description, const std::string& reason)
{
    return description + QStringLiteral(" failed: ") + QString::fromLocal8Bit(reason);
}

bool ChangeWindow(TImageForm& target, const WindowChange& how, const PictureChange& change)
{
    const bool was_modified = target.IsModified();
    const TImageForm::UndoTrace trace = target.RecordUndo(how.undo_kind, how.description);
    if (how.mark == ModifiedMark::BeforeChange) target.SetModified(true);
    const ChangeOutcome outcome = ChangeOnCopies(target.image, target.mask, change, how.expected);
    if (!outcome.applied) {
        // Nothing changed: no entry may offer to undo it, no mark claim it.
        target.TakeBackUndo(trace);
        target.SetModified(was_modified);
        platform::ShowError(FailureMessage(how.description, outcome.reason));
        return false;
    }
    target.RefreshAll();
    if (how.mark == ModifiedMark::AfterRedraw) target.SetModified(true);
    // The change stands; the library's warning is shown once, as the
    // standard exception box shows whatever escapes a command.
    if (!outcome.warning.empty()) platform::ShowException(QString::fromUtf8(outcome.warning.c_str()));
    return true;
}

} // namespace workspace
