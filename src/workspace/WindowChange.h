#pragma once
// The window's side of a change through the imaging library: the undo entry,
// the modified mark, the change on copies of the window's picture and mask,
// the redraw. When the library refuses, the entry and the mark are taken back,
// the window keeps its picture, mask and caption, and the reason is shown once.
// A library warning alone refuses nothing: the change is applied and the
// warning's text shown once in the standard exception box.
#include "workspace/core/PictureChange.h"

#include <QString>

#include <optional>

class TImageForm;

namespace workspace {

// When a command marks its window modified, as its steps say.
enum class ModifiedMark {
    None,         // the selection commands that change only the mask
    BeforeChange, // right after the undo entry
    AfterRedraw,  // after the redraw
};

struct WindowChange {
    int undo_kind = 0;
    QString description;  // of the undo entry, and the start of a failure message
    ModifiedMark mark = ModifiedMark::None;
    std::optional<PictureSize> expected;  // the results' size, where it is known
};

// True when the change was applied. A conversion error of a typed text
// passes through after the undo entry and the mark, with nothing changed.
bool ChangeWindow(TImageForm& target, const WindowChange& how, const PictureChange& change);

// "<description> failed: <reason>".
QString FailureMessage(const QString& description, const std::string& reason);

} // namespace workspace
