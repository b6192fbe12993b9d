#include "zelq_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <iterator>
#include <thread>

#include "zelq/clock.h"
#include "zelq/harness.h"

namespace {

std::filesystem::path g_root;
std::filesystem::path g_exe_dir;

// A program the test started indirectly (a launcher's child, say) must not
// outlive it: end every other process of this test's machine.
void EndMachineProcesses() {
  std::string mark = "ZELQ_ROOT=" + g_root.string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == getpid()) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(in, variable, '\0'))
      if (variable == mark) {
        fprintf(stderr, "ended process %d, which outlived the test\n", static_cast<int>(pid));
        kill(pid, SIGKILL);
        break;
      }
  }
}

// Every test starts on an empty simulated machine and the real clock.
class FreshRootListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelq-test-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (!made) abort();
    g_root = made;
    setenv("ZELQ_ROOT", made, 1);
    zelq::ClearTickCountOverride();
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    EndMachineProcesses();
    if (getenv("ZELQ_KEEP_ROOT") || !info.result()->Passed()) {
      if (info.result()->Failed()) fprintf(stderr, "machine root kept: %s\n", g_root.c_str());
      if (getenv("ZELQ_KEEP_ROOT") || info.result()->Failed()) return;
    }
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }
};

}  // namespace

namespace zelq::testing {
std::filesystem::path Root() { return g_root; }
std::string HelperPath(const std::string& name) {
  std::filesystem::path shared = std::filesystem::path(ZELQ_TEST_HELPERS_DIR) / name;
  std::error_code ec;
  if (std::filesystem::exists(shared, ec)) return shared.string();
  return (g_exe_dir / name).string();
}
std::string FileContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
bool AwaitCondition(const std::function<bool()>& done, int capMs, int pollMicroseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    // Sleeping rather than spinning leaves the CPU to the thread awaited.
    std::this_thread::sleep_for(std::chrono::microseconds(pollMicroseconds));
  }
  return true;
}
}  // namespace zelq::testing

int main(int argc, char** argv) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = 0;
    g_exe_dir = std::filesystem::path(buf).parent_path();
  }
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootListener);
  // Windows stay in memory unless a test opens a display itself, and a modal
  // loop that runs too long fails the test instead of hanging it.
  setenv("ZELQ_HEADLESS", "1", 0);
  zelq::SetHarnessReporter([](const std::string& what) { ADD_FAILURE() << what; });
  return RUN_ALL_TESTS();
}
