// The helper threads' wait policy that the program sets before any library
// loads: passive unless the user chose one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs this test alone in a new start of this program, with the given
// policy in its environment or none; the child checks that it runs with
// `expected`. Its exit status.
int RunChild(const char* policy, const std::string& expected)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("OMP_WAIT_POLICY=", 0) != 0) entries.push_back(entry);
    }
    if (policy) entries.push_back(std::string("OMP_WAIT_POLICY=") + policy);
    entries.push_back("TESSARINE_EXPECTED_WAIT_POLICY=" + expected);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=ImagingStart.HelperThreadsSleepUnlessTheUserChoseAPolicy";
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), filter.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execve(self.c_str(), argv, envp.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ImagingStart, HelperThreadsSleepUnlessTheUserChoseAPolicy)
{
    const char* now = std::getenv("OMP_WAIT_POLICY");
    ASSERT_NE(now, nullptr) << "no wait policy set before the tests";
    if (const char* expected = std::getenv("TESSARINE_EXPECTED_WAIT_POLICY")) {
        EXPECT_STREQ(now, expected);
        return;
    }
    EXPECT_EQ(RunChild(nullptr, "PASSIVE"), 0) << "started without a policy";
    EXPECT_EQ(RunChild("active", "active"), 0) << "the user's own policy";
    EXPECT_EQ(RunChild("", ""), 0) << "the user's own empty policy";
}

} // namespace
