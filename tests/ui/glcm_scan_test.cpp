#include "texture/GLCMScan.h"
#include "texture/core/TextureBuffers.h"

#include "support/AppFixture.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProgressBar>

#include <sched.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

using testing_support::WaitFor;

namespace {

// The scheduling state ('R', 'S', ...) of every thread of this process that
// runs on the idle policy.
std::vector<char> IdleThreadStates()
{
    std::vector<char> states;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // After the name in parentheses: state (field 3) ... policy (field 41).
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 38 && fields[38].toInt() == SCHED_IDLE) states.push_back(fields[0].at(0));
    }
    return states;
}

class GLCMScanTest : public testing_support::AppFixture {};

} // namespace

TEST_F(GLCMScanTest, HelpersTakeThePriorityAndAllHoldAtThePause)
{
    const int width = 1600, height = 1200;
    const std::size_t helpers = 4;
    texture::ByteBuffer grey = texture::AllocateBytes(std::size_t(width) * height);
    std::mt19937 random(3);
    for (std::size_t k = 0; k < std::size_t(width) * height; ++k) grey[k] = std::uint8_t(random());
    std::vector<std::uint8_t> map(std::size_t(width - 7) * (height - 7), 0xA5);

    QProgressBar bar;
    bar.setRange(0, 100);
    int handler_runs = 0;
    bool failed = true;
    QPointer<GLCMScan> scan = new GLCMScan(true);
    scan->helper_threads = int(helpers);
    scan->OnTerminate = [&](QObject* sender) {
        ++handler_runs;
        failed = static_cast<GLCMScan*>(sender)->failed;
    };
    scan->SetParameters(7, 7, 1, 0, &bar, nullptr, map.data(), nullptr, nullptr, nullptr, grey.release(), width, height);
    ASSERT_TRUE(IdleThreadStates().empty());
    scan->Resume();
    ASSERT_TRUE(WaitFor([&] { return bar.value() >= 1; }));

    // Every helper goes onto the idle policy; the worker's own thread, which
    // only reports rows, keeps the normal one.
    ASSERT_FALSE(scan.isNull()) << "the scan ended too soon";
    scan->SetPriority(platform::ThreadPriority::Idle);
    ASSERT_TRUE(WaitFor([&] { return IdleThreadStates().size() == helpers; }));

    // Paused: every helper waits at the gate, and so does the worker when it
    // has a row finished before the pause still to report; a report already
    // on its way was queued before Suspend returned.
    ASSERT_FALSE(scan.isNull()) << "the scan ended too soon";
    scan->Suspend();
    auto all_asleep = [&] {
        const std::vector<char> states = IdleThreadStates();
        return scan && scan->HeldAtPause() >= int(helpers) && states.size() == helpers &&
               std::all_of(states.begin(), states.end(), [](char s) { return s == 'S'; });
    };
    ASSERT_TRUE(WaitFor(all_asleep));
    testing_support::ProcessDeferredDeletes();
    const int held_at = bar.value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testing_support::ProcessDeferredDeletes();
    EXPECT_TRUE(all_asleep());
    EXPECT_EQ(bar.value(), held_at);
    EXPECT_EQ(handler_runs, 0);

    // Back to normal, then cancelled: the helpers leave the idle policy
    // before the run ends, and the map stays unwritten.
    ASSERT_FALSE(scan.isNull());
    scan->Resume();
    scan->SetPriority(platform::ThreadPriority::Normal);
    ASSERT_TRUE(WaitFor([&] { return IdleThreadStates().empty() || handler_runs > 0; }));
    EXPECT_EQ(handler_runs, 0) << "the scan ended before the helpers were seen off the idle policy";
    if (scan) scan->Terminate();
    ASSERT_TRUE(WaitFor([&] { return scan.isNull(); }));
    EXPECT_EQ(handler_runs, 1);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](std::uint8_t b) { return b == 0xA5; }));
}
