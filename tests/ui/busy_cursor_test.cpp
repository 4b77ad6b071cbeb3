// The wait cursor while a command works in the interface's thread, the normal
// cursor while one of its boxes or dialogs is up, and none left once it has
// ended, however it ended.
#include "support/AppFixture.h"
#include "support/SamplePair.h"

#include "platform/BusyCursor.h"
#include "platform/Guard.h"
#include "platform/Messages.h"
#include "platform/Ui.h"
#include "workspace/ImageForm.h"


#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include <dlfcn.h>

using testing_support::AppFixture;
using testing_support::ScriptedUi;

namespace {
thread_local long allocations_left = -1;
} // namespace

// The program's own calls of the plain operator new pass here and go on to
// the one that would have served them (the sanitizer's or the standard
// library's, which also frees them); only the tests that arm
// allocations_left make one fail.
void* operator new(std::size_t size)
{
    if (allocations_left >= 0 && allocations_left-- == 0) throw std::bad_alloc();
    using PlainNew = void* (*)(std::size_t);
    static const auto next = reinterpret_cast<PlainNew>(dlsym(RTLD_NEXT, "_Znwm"));
    if (!next) std::abort();
    return next(size);
}

namespace {

// What the application shows over its windows now.
Qt::CursorShape Shown()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// Records the cursor while each box and dialog is up.
class CursorUi : public ScriptedUi {
public:
    std::vector<Qt::CursorShape> during_modal;
    platform::BoxAnswer showBox(const platform::BoxRequest& request) override
    {
        during_modal.push_back(Shown());
        return ScriptedUi::showBox(request);
    }
    int runModal(QDialog& dialog) override
    {
        during_modal.push_back(Shown());
        return ScriptedUi::runModal(dialog);
    }
    bool runFileDialog(QFileDialog& dialog) override
    {
        during_modal.push_back(Shown());
        return ScriptedUi::runFileDialog(dialog);
    }
};

// The imaging library reports its progress while it works: what the
// application showed then, in whichever thread it reported.
std::atomic<int> reports{0};
std::atomic<int> reports_not_waiting{0};
unsigned int RecordCursor(const char*, const MagickLib::magick_int64_t, const MagickLib::magick_uint64_t,
                          MagickLib::ExceptionInfo*)
{
    ++reports;
    if (Shown() != Qt::WaitCursor) ++reports_not_waiting;
    return 1; // go on
}

class CommandCursor : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ui.reset(); // one scripted Ui at a time
        auto cursor_ui = std::make_unique<CursorUi>();
        probe = cursor_ui.get();
        ui = std::move(cursor_ui);
        previous_monitor = MagickLib::SetMonitorHandler(RecordCursor);
        reports = 0;
        reports_not_waiting = 0;
    }
    void TearDown() override
    {
        MagickLib::SetMonitorHandler(previous_monitor);
        AppFixture::TearDown();
    }

    CursorUi* probe = nullptr;
    MagickLib::MonitorHandler previous_monitor = nullptr;
};

} // namespace

TEST_F(CommandCursor, ACommandWaitsOnlyOutsideItsBoxesAndDialogsAndLeavesNoCursorBehind)
{
    struct Ending {
        const char* what;
        std::function<void()> last_step;
    };
    const Ending endings[] = {
        {"a normal end", [] {}},
        {"an exception, shown in the standard box", [] { throw std::runtime_error("broken"); }},
        {"an error box", [] { platform::ShowError(QStringLiteral("Values must not be empty.")); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        probe->during_modal.clear();
        std::vector<Qt::CursorShape> while_working;
        QAction command;
        platform::ConnectGuarded(&command, [&] {
            while_working.push_back(Shown());
            QDialog dialog;
            probe->dialog_scripts.push_back([](QDialog&) { return platform::mrOk; });
            platform::ui().runModal(dialog);
            while_working.push_back(Shown());
            probe->box_answers.push_back(platform::BoxAnswer::Yes);
            platform::AskConfirm(QStringLiteral("Go on?"));
            while_working.push_back(Shown());
            ending.last_step();
        });
        command.trigger();
        EXPECT_EQ(while_working, std::vector<Qt::CursorShape>(3, Qt::WaitCursor));
        ASSERT_FALSE(probe->during_modal.empty());
        EXPECT_EQ(probe->during_modal, std::vector<Qt::CursorShape>(probe->during_modal.size(), Qt::ArrowCursor));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a cursor stayed after the command";
    }
    EXPECT_EQ(probe->boxTexts(), (std::vector<QString>{"Go on?", "Go on?", "broken", "Go on?",
                                                       "Values must not be empty."}));
}

TEST_F(CommandCursor, TheImageCommandsWorkUnderTheWaitCursor)
{
    auto* form = ShowPicture(Magick::Image(Magick::Geometry(120, 90), Magick::Color("grey50")), "grey.png");
    main_form->MdiArea()->setActiveSubWindow(form);
    ProcessEvents();
    const auto answer = [this](std::vector<std::pair<const char*, const char*>> texts) {
        probe->dialog_scripts.push_back([texts](QDialog& dialog) {
            for (const auto& [name, text] : texts)
                if (auto* edit = dialog.findChild<QLineEdit*>(name)) edit->setText(text);
            return platform::mrOk;
        });
    };
    struct Command {
        const char* name;
        std::function<void()> run;
    };
    const Command commands[] = {
        {"Median", [&] { answer({{"Edit1", "2"}}); main_form->Median->trigger(); }},
        {"Despeckle", [&] { main_form->Despeckle->trigger(); }},
        {"Rotate", [&] { answer({{"Edit1", "30"}}); main_form->Rotate->trigger(); }},
        {"Resize", [&] { answer({{"Edit1", "90"}, {"Edit2", "70"}}); main_form->ResizeImage->trigger(); }},
        {"Open", [&] {
             probe->file_scripts.push_back([](QFileDialog& dialog) {
                 dialog.selectFile(testing_support::SamplePath("dome-left.png"));
                 return true;
             });
             main_form->OpenPicture->trigger();
         }},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        probe->during_modal.clear();
        reports = 0;
        reports_not_waiting = 0;
        command.run();
        EXPECT_GT(reports.load(), 0) << "the library reported no work to look at";
        EXPECT_EQ(reports_not_waiting.load(), 0) << "the library worked without the wait cursor";
        EXPECT_EQ(probe->during_modal, std::vector<Qt::CursorShape>(probe->during_modal.size(), Qt::ArrowCursor));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ProcessEvents();
    }
    EXPECT_TRUE(probe->boxes.empty());
}

TEST_F(CommandCursor, APauseThatCannotStartLeavesTheWaitCursorsAsTheyWere)
{
    {
        const platform::BusyCursor busy;
        ASSERT_EQ(Shown(), Qt::WaitCursor);
        allocations_left = 0; // the pause's first allocation fails
        EXPECT_THROW(platform::ModalPause pause, std::bad_alloc);
        allocations_left = -1;
        EXPECT_EQ(Shown(), Qt::WaitCursor);
        // A pause that starts still gives the normal cursor and takes the wait back.
        {
            const platform::ModalPause pause;
            EXPECT_EQ(Shown(), Qt::ArrowCursor);
        }
        EXPECT_EQ(Shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The count is right for the next command too.
    {
        const platform::BusyCursor busy;
        {
            const platform::ModalPause pause;
            EXPECT_EQ(Shown(), Qt::ArrowCursor);
        }
        EXPECT_EQ(Shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
