// The progress window as the window manager and the user see it: the hints
// it gives for its frame, and its rows laid out in the font in use.
#include "support/AppFixture.h"

#include "platform/WindowHints.h"
#include "stereo/ProgressDlg.h"
#include "support/WaitFor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using testing_support::AppFixture;
namespace motif = platform::motif;

namespace {

// _MOTIF_WM_HINTS as the window manager reads it: flags, functions, decorations.
std::optional<std::vector<std::uint32_t>> MotifHints(const QWidget& window)
{
    // Null off the X11 platform; the nullopt returned then fails the has_value check.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const char* name = "_MOTIF_WM_HINTS";
    // only_if_exists is set, so the lookup does not create the atom.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return std::nullopt;
    // Reads without deleting, from offset 0, at most five 32-bit values: enough for flags,
    // functions and decorations.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom->atom,
                                     XCB_GET_PROPERTY_TYPE_ANY, 0, 5),
        nullptr);
    // xcb replies are malloc'ed and must be released with free.
    std::free(atom);
    if (!reply) return std::nullopt;
    std::vector<std::uint32_t> values;
    // Values in any other format are not read, so the vector stays empty and fails the size check.
    if (reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The value length is in bytes, so 20 bytes give five values.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

} // namespace

TEST_F(AppFixture, ProgressWindowAsksForATitleBarWithoutButtons)
{
    TProgressDlg dialog(main_form);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testing_support::kWindowSystemDeadlineMs));
    ProcessEvents();
    const auto hints = MotifHints(dialog);
    ASSERT_TRUE(hints.has_value());
    ASSERT_GE(hints->size(), 3u);
    // The first three values are flags, functions and decorations, in that order.
    const std::uint32_t flags = (*hints)[0], functions = (*hints)[1], decorations = (*hints)[2];
    // Both fields are given, so nothing is left to the window manager's defaults.
    EXPECT_TRUE(flags & motif::kHintsDecorations) << flags;
    EXPECT_TRUE(flags & motif::kHintsFunctions) << flags;
    EXPECT_EQ(decorations, motif::kDecorBorder | motif::kDecorTitle);
    EXPECT_EQ(functions, motif::kFuncMove);
    dialog.hide();
}

TEST_F(AppFixture, ProgressWindowRowsFitTheirFrameInTheFontInUse)
{
    TProgressDlg dialog(main_form);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, testing_support::kWindowSystemDeadlineMs));
    // The dialog opens at a fixed 525 x 161.
    EXPECT_EQ(dialog.size(), QSize(525, 161));
    const QRect frame = dialog.Bevel1->geometry();
    // Built from the size hint rather than the label's geometry, so the box is the room the text
    // needs in the current font.
    auto text_box = [](QLabel* label) { return QRect(label->pos(), label->sizeHint()); };
    EXPECT_FALSE(text_box(dialog.Label1).intersects(dialog.ProgressBar->geometry()));
    EXPECT_FALSE(text_box(dialog.Label2).intersects(dialog.TrackBar->geometry()));
    EXPECT_TRUE(frame.contains(text_box(dialog.Label1)));
    EXPECT_TRUE(frame.contains(text_box(dialog.Label2)));
    EXPECT_TRUE(frame.contains(dialog.TrackBar->geometry()));
    // The label follows the trackbar, so its text may change with each position; the trace names
    // the text under test.
    for (int position = 1; position <= 7; ++position) {
        dialog.TrackBar->setValue(position);
        SCOPED_TRACE(dialog.Label3->text().toStdString());
        EXPECT_FALSE(text_box(dialog.Label3).intersects(dialog.TrackBar->geometry()));
        // Inside the frame, clear of its line.
        EXPECT_TRUE(frame.adjusted(2, 2, -2, -2).contains(text_box(dialog.Label3)));
    }
    dialog.hide();
}
