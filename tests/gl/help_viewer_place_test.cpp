// The help viewer where a window manager places the windows: each change of
// parent (a dialog that opens help, a nested one, their closing) makes a new
// window, which the manager would put where it likes; the viewer stays where
// the user left it. Cases of suites named UnderWindowManager... run on a
// display of their own with a window manager (the build names them).
#include "support/AppFixture.h"
#include "support/WaitFor.h"

#include "platform/HelpViewer.h"
#include "platform/ParamDialog.h"
#include "stereo/StereoHMDlg.h"
#include "viewer/HMOptionsDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ostream>

static void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << " x " << r.height() << " at " << r.x() << ", " << r.y();
}

namespace {

using testing_support::kWindowSystemDeadlineMs;
using testing_support::WaitFor;

// Moves `window` as the user does, through the window manager (its frame's
// top left to `frame_place`): Qt learns the new place only from the window
// system, as when the user drags the window by its caption.
void MoveThroughWindowManager(QWidget& window, const QPoint& frame_place)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const char* name = "_NET_MOVERESIZE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = atom->atom;
    std::free(atom);
    // North-west gravity (the frame's corner), x and y given, asked by the user.
    event.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
    event.data.data32[1] = static_cast<std::uint32_t>(frame_place.x());
    event.data.data32[2] = static_cast<std::uint32_t>(frame_place.y());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// The one help viewer on screen.
platform::HelpViewer* ShownViewer()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* viewer = qobject_cast<platform::HelpViewer*>(widget); viewer && viewer->isVisible()) return viewer;
    return nullptr;
}

class UnderWindowManager : public testing_support::AppFixture {
protected:
    // Once the window system shows the viewer, its place on the screen; the
    // manager has placed a window by the time it shows it, and Qt learns the
    // place soon after, so a right place is seen at once and a wrong one
    // within the short wait.
    static QRect PlaceShown(platform::HelpViewer& viewer, const QRect& expected)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&viewer, kWindowSystemDeadlineMs));
        WaitFor([&] { return viewer.geometry() == expected; }, 2000);
        return viewer.geometry();
    }
};

} // namespace

TEST_F(UnderWindowManager, HelpViewerKeepsItsPlaceThroughEveryChangeOfParent)
{
    platform::setUi(nullptr); // the real help viewer and the dialogs' own loops
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, kWindowSystemDeadlineMs));
    TStereoHMDlg outer;
    THMOptionsDlg inner;
    QRect place;
    bool checked = false;
    QTimer::singleShot(0, &outer, [&] {
        outer.Button3->click();
        QCoreApplication::processEvents();
        platform::HelpViewer* viewer = ShownViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_EQ(viewer->parentWidget(), &outer);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer, kWindowSystemDeadlineMs));
        // Where the user drags it: away from where the manager would put it.
        const QPoint wanted(611, 407);
        MoveThroughWindowManager(*viewer, wanted);
        ASSERT_TRUE(WaitFor([&] { return viewer->frameGeometry().topLeft() == wanted; }, kWindowSystemDeadlineMs))
            << "the manager keeps the viewer at " << viewer->frameGeometry().x() << ", " << viewer->frameGeometry().y();
        place = viewer->geometry();
        QTimer::singleShot(0, &inner, [&] {
            inner.Button1->click();
            QCoreApplication::processEvents();
            ASSERT_EQ(ShownViewer(), viewer);
            EXPECT_EQ(viewer->parentWidget(), &inner);
            EXPECT_EQ(PlaceShown(*viewer, place), place) << "beside the inner dialog";
            inner.reject();
        });
        EXPECT_EQ(platform::execDialog(inner), platform::mrCancel);
        QCoreApplication::processEvents();
        checked = true;
        ASSERT_EQ(ShownViewer(), viewer);
        EXPECT_EQ(viewer->parentWidget(), &outer);
        EXPECT_EQ(PlaceShown(*viewer, place), place) << "back beside the outer dialog";
        outer.reject();
    });
    EXPECT_EQ(platform::execDialog(outer), platform::mrCancel);
    QCoreApplication::processEvents();
    EXPECT_TRUE(checked);
    platform::HelpViewer* viewer = ShownViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), nullptr);
    EXPECT_EQ(PlaceShown(*viewer, place), place) << "on its own after the last dialog";
    viewer->close();
    ProcessEvents();
    platform::setUi(ui.get());
}

// The viewer keeps its place only while the manager places its new window:
// after the last change of parent, a move by the user stays where it ends.
TEST_F(UnderWindowManager, HelpViewerStaysWhereTheUserMovesItAfterAChangeOfParent)
{
    platform::setUi(nullptr); // the real help viewer and the dialog's own loop
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, kWindowSystemDeadlineMs));
    TStereoHMDlg dialog;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.Button3->click();
        QCoreApplication::processEvents();
        platform::HelpViewer* viewer = ShownViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_EQ(viewer->parentWidget(), &dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer, kWindowSystemDeadlineMs));
        dialog.reject();
    });
    EXPECT_EQ(platform::execDialog(dialog), platform::mrCancel);
    QCoreApplication::processEvents();
    platform::HelpViewer* viewer = ShownViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->parentWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer, kWindowSystemDeadlineMs));

    // A drag in the first moment after the window shows counts as the
    // manager's placing and is undone, so the user drags again until one
    // stays. A drag that is undone never shows: the viewer puts itself back
    // as it learns of the move. Each drag ends elsewhere than the one before,
    // as the manager may not have carried out the last putting back, and a
    // drag to where it believes the window is moves nothing.
    const QPoint places[2] = {QPoint(523, 301), QPoint(431, 257)};
    for (const QPoint& p : places) ASSERT_NE(viewer->frameGeometry().topLeft(), p);
    int drags = 0;
    auto drag = [&] { MoveThroughWindowManager(*viewer, places[++drags % 2]); };
    QTimer again;
    again.setInterval(100);
    QObject::connect(&again, &QTimer::timeout, viewer, drag);
    drag();
    again.start();
    const bool let_go =
        WaitFor([&] { return viewer->frameGeometry().topLeft() == places[drags % 2]; }, kWindowSystemDeadlineMs);
    again.stop();
    ASSERT_TRUE(let_go) << "every drag is undone: the viewer stays at " << viewer->frameGeometry().x() << ", "
                        << viewer->frameGeometry().y();

    // Once it has let go, a single later drag stays too.
    const QPoint later(97, 211);
    MoveThroughWindowManager(*viewer, later);
    EXPECT_TRUE(WaitFor([&] { return viewer->frameGeometry().topLeft() == later; }, kWindowSystemDeadlineMs))
        << "the viewer stays at " << viewer->frameGeometry().x() << ", " << viewer->frameGeometry().y();
    viewer->close();
    ProcessEvents();
    platform::setUi(ui.get());
}
