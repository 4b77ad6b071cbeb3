#pragma once
// Runs test steps as an ordinary user from a test that runs as root: in a
// forked child that drops to `nobody` with no right to raise a priority
// (RLIMIT_NICE 0), which reports through its exit status. No Qt: the core
// tests use it too.
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// What the child's `steps` returned (0 when every step held), or
//   -1 the child could not be made, -2 it could not drop its privileges,
//   -3 it ended by a signal (the hang guard's SIGALRM among them).
template <typename Steps>
int RunAsOrdinaryUser(Steps steps, unsigned hang_guard_seconds)
{
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        alarm(hang_guard_seconds);
        const rlimit no_raise{0, 0};
        if (setrlimit(RLIMIT_NICE, &no_raise) != 0 || setgroups(0, nullptr) != 0 || setgid(gid) != 0 ||
            setuid(uid) != 0 || geteuid() == 0)
            _exit(254);
        _exit(steps());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    if (!WIFEXITED(status)) return -3;
    return WEXITSTATUS(status) == 254 ? -2 : WEXITSTATUS(status);
}

} // namespace testing_support
