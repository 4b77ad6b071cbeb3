/*
 * Writes the _MOTIF_WM_HINTS property of a top-level X11 window so that the window manager draws
 * only a title and a border and allows only moving. It interns the atom on Qt's own xcb
 * connection, writes the five words and flushes, and returns quietly whenever a step is
 * unavailable.
 */
#include "platform/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

void AskForTitleOnlyFrame(QWidget& window)
{
    // The offscreen platform offers the same interface without a display.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb") || !window.isWindow()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    static const char kName[] = "_MOTIF_WM_HINTS";
    // With only_if_exists 0 the server creates the atom if it lacks it; xcb allocates the reply
    // with malloc, hence std::free.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(kName)), kName), nullptr);
    if (!reply) return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    // flags, functions, decorations, input mode, status
    const std::uint32_t hints[5] = {motif::kHintsFunctions | motif::kHintsDecorations, motif::kFuncMove,
                                    motif::kDecorBorder | motif::kDecorTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom, atom, 32,
                        5, hints);
    // Sends the request out of xcb's buffer now instead of leaving it until Qt next flushes.
    xcb_flush(connection);
}

} // namespace platform
