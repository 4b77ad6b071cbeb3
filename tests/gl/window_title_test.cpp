// Captions as the window system shows them: nothing added to the program's own.
#include "support/AppFixture.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using testing_support::AppFixture;

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window's title as the window manager reads it (_NET_WM_NAME, UTF-8).
QString ShownTitle(const QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return QStringLiteral("<not on X11>");
    xcb_connection_t* connection = x11->connection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()),
                         Atom(connection, "_NET_WM_NAME"), Atom(connection, "UTF8_STRING"), 0, 1024),
        nullptr);
    QString title;
    if (reply) {
        title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return title;
}

} // namespace

TEST_F(AppFixture, TheWindowSystemShowsCaptionsAsTheyStand)
{
    ProcessEvents();
    EXPECT_EQ(ShownTitle(*main_form), "Tessarine ");
    // As the message boxes and dialogs, windows without an owner.
    for (const char* caption : {"Error", "Confirm", "Tessarine help"}) {
        QWidget box;
        box.setWindowTitle(caption);
        box.show();
        ProcessEvents();
        EXPECT_EQ(ShownTitle(box), caption);
    }
}
