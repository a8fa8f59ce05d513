/*
 * Tests the CPU-count helpers three ways: the text parsers against literal kernel texts, the quota
 * search against a throwaway cgroup tree built in the temp directory, and UsableCpus as a whole by
 * rerunning this test binary under taskset bound to one CPU. That last check is split over two
 * tests: the parent launches the child, and the child test runs only when the parent's environment
 * variable is set.
 */
#include "engine/core/usable_cpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/parallel_pieces.h"

namespace usable_cpus_test {

using namespace VQ::usable_cpus;

TEST(UsableCpus, CpuListsAndQuotasAreCounted) {
    struct Case {
        const char* list;
        int cpus;
    };
    // Ranges count both ends, so "0-3,8,10-11" gives 4 + 1 + 2 = 7. Surrounding spaces and a
    // trailing newline are accepted. An open range, a reversed range, an empty item, a stray
    // letter or a number too large to hold each gives 0.
    for (const Case& c : {Case{"0-7", 8}, Case{"0", 1}, Case{"3", 1}, Case{"0-3,8,10-11\n", 7}, Case{" 2-2 ", 1},
                          Case{"", 0}, Case{"0-", 0}, Case{"-3", 0}, Case{"5-2", 0}, Case{"0,,1", 0},
                          Case{"1x", 0}, Case{"0-99999999999999999999", 0}})
        EXPECT_EQ(CountCpuList(c.list), c.cpus) << '"' << c.list << '"';

    EXPECT_EQ(AllowedList("Name:\tx\nCpus_allowed:\tff\nCpus_allowed_list:\t0-3,6\nMems_allowed:\t1\n"), "0-3,6");
    EXPECT_EQ(AllowedList("Name:\tx\n"), "");

    struct Quota {
        const char* cpuMax;
        int cpus;
    };
    for (const Quota& q : {Quota{"max 100000\n", 0}, Quota{"100000 100000\n", 1}, Quota{"150000 100000", 2},
                           Quota{"50000 100000", 1}, Quota{"400000 100000", 4}, Quota{"0 100000", 0},
                           Quota{"100000 0", 0}, Quota{"100000", 0}, Quota{"100000 100000 7", 0}, Quota{"", 0}})
        EXPECT_EQ(CpuMaxCpus(q.cpuMax), q.cpus) << '"' << q.cpuMax << '"';
    // v1: a quota of -1 sets no limit.
    EXPECT_EQ(QuotaCpus(-1, 100000), 0);
    // Rounding up: 250000 / 100000 is 2.5 CPUs, counted as 3.
    EXPECT_EQ(QuotaCpus(250000, 100000), 3);
}

// A quota set above the process's group holds for it; the least one counts.
TEST(UsableCpus, GroupQuotasAreFoundUpTheTree) {
    namespace fs = std::filesystem;
    // A random suffix keeps concurrent runs from sharing one tree.
    const fs::path top = fs::temp_directory_path() / ("usable_cpus_" + std::to_string(std::random_device{}()));
    const auto put = [&](const fs::path& file, const char* text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    put(top / "v2/a/cpu.max", "300000 100000\n");
    put(top / "v2/a/b/cpu.max", "max 100000\n");
    put(top / "v1/c/cpu.cfs_quota_us", "150000\n");
    put(top / "v1/c/cpu.cfs_period_us", "100000\n");
    put(top / "v1/d/cpu.cfs_quota_us", "-1\n");
    put(top / "v1/d/cpu.cfs_period_us", "100000\n");
    const std::string v2Mount = "42 32 0:39 / " + (top / "v2").string() + " rw,relatime - cgroup2 cgroup2 rw\n";
    const std::string v1Mount =
        "33 32 0:30 / " + (top / "v1").string() + " rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n";
    // A container's view: the mount shows the group itself at its top.
    const std::string inside = "42 32 0:39 /docker/x " + (top / "v2/a").string() + " rw - cgroup2 cgroup2 rw\n";

    // /a/b sets no limit but its parent /a allows 3, so the least up the tree is 3.
    EXPECT_EQ(GroupQuotaCpus(v2Mount, "0::/a/b\n"), 3);
    EXPECT_EQ(GroupQuotaCpus(v2Mount, "0::/\n"), 0);
    // The v1 line lists cpu among its controllers in either order; /c allows 1.5, rounded up to 2.
    EXPECT_EQ(GroupQuotaCpus(v1Mount, "2:cpuacct,cpu:/c\n1:name=systemd:/\n"), 2);
    EXPECT_EQ(GroupQuotaCpus(v1Mount, "2:cpu,cpuacct:/d\n"), 0);
    // With both hierarchies present, the v1 limit of 2 wins over the v2 limit of 3.
    EXPECT_EQ(GroupQuotaCpus(v1Mount + v2Mount, "2:cpu,cpuacct:/c\n0::/a/b\n"), 2);
    // The mount root /docker/x stands for top/v2/a, so the group path maps onto that directory and
    // its quota of 3.
    EXPECT_EQ(GroupQuotaCpus(inside, "0::/docker/x\n"), 3);
    EXPECT_EQ(GroupQuotaCpus("", "0::/a\n"), 0);
    // Unparsable mount and cgroup lines are skipped rather than ending the search.
    EXPECT_EQ(GroupQuotaCpus(v2Mount + "garbage\n- -\n", "nonsense\n0::/a\n"), 3);
    fs::remove_all(top);
}

// The first CPU this process may run on, from the kernel's own list.
int FirstAllowedCpu() {
    std::ifstream status("/proc/self/status");
    std::stringstream text;
    text << status.rdbuf();
    const std::string s = text.str();
    const std::string list(AllowedList(s));
    // atoi stops at the first non-digit, so "0-3,6" yields 0; -1 tells the caller the list is
    // missing.
    return list.empty() ? -1 : std::atoi(list.c_str());
}

// Run by the test below in a child process bound to one CPU.
TEST(UsableCpus, ChildBoundToOneCpu) {
    // In an ordinary run the process is not bound to one CPU, so the expectations below would not
    // hold.
    if (!std::getenv("MARROWBY_ONE_CPU_CHILD")) GTEST_SKIP() << "runs in the child of OneCpuGivesOneThread";
    EXPECT_EQ(VQ::UsableCpus(), 1);
    EXPECT_EQ(VQ::ParallelThreads(), 1);
    // Every piece runs on the calling thread.
    std::set<std::thread::id> ran;
    VQ::ParallelPieces(16, [&](int) { ran.insert(std::this_thread::get_id()); });
    EXPECT_EQ(ran, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(UsableCpus, OneCpuGivesOneThread) {
    const int cpu = FirstAllowedCpu();
    if (cpu < 0 || std::system("command -v taskset > /dev/null 2>&1") != 0) GTEST_SKIP() << "no taskset here";
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("one_cpu_child_" + std::to_string(std::random_device{}()) + ".txt");
    // The child is this same binary, filtered to the child test, with its output sent to a file.
    const std::string command = "MARROWBY_ONE_CPU_CHILD=1 taskset -c " + std::to_string(cpu) + " '" +
                                self.string() + "' --gtest_filter=UsableCpus.ChildBoundToOneCpu > '" +
                                out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // The file is read and removed before the checks so its text can go into the failure messages.
    std::filesystem::remove(out);
    EXPECT_EQ(status, 0) << text.str();
    // The child ran the test, not an empty selection.
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
}

}  // namespace usable_cpus_test
