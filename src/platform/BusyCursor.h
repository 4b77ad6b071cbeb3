#pragma once
// The platform's wait cursor while a command works in the interface's thread.
// A command runs under a BusyCursor (the guarded action connection sets one
// up); every modal box and dialog of the command runs under a ModalPause (the
// Ui seam sets one up), which gives the user the normal cursor while it is up
// and, once it has closed, repaints what it covered before the work goes on.
#include <memory>

namespace platform {

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool shown_ = false;
};

class ModalPause {
public:
    ModalPause();
    ~ModalPause();
    ModalPause(const ModalPause&) = delete;
    ModalPause& operator=(const ModalPause&) = delete;

private:
    class ClosedWindows;
    int suspended_ = 0;
    std::unique_ptr<ClosedWindows> closed_;
};

} // namespace platform
