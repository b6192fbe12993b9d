// Looking windows of other programs up through the desktop's index: it
// follows windows retitled, destroyed and of a killed program, and a
// damaged, missing or planted index is made anew from the records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "process_fixture.h"
#include "windows.h"
#include "zelq/machine.h"

namespace {

using zelq::testing::ChildProcess;

std::filesystem::path IndexFile() { return zelq::RunDir() / "desktop" / "windows.index"; }

// Another program with windows of one class, told what to do through a FIFO.
class Holder {
 public:
  // The child gets the FIFO's path, the class and the titles as arguments and answers with one
  // line, "ready" and a handle for each title in the same order. Waiting for that line means the
  // windows exist when the constructor returns.
  Holder(const std::string& cls, const std::vector<std::string>& titles) : commands_("holder-commands") {
    std::vector<std::string> args{commands_.path(), cls};
    args.insert(args.end(), titles.begin(), titles.end());
    child_ = std::make_unique<ChildProcess>("win32_window_holder", args);
    std::istringstream ready(child_->ReadLine());
    std::string word;
    ready >> word;
    EXPECT_EQ(word, "ready");
    uintptr_t h;
    while (ready >> h) windows_.push_back(reinterpret_cast<HWND>(h));
    EXPECT_EQ(windows_.size(), titles.size());
  }
  // Null past the end, so a holder that failed to start makes expectations fail instead of reading
  // outside the vector.
  HWND window(size_t k) const { return k < windows_.size() ? windows_[k] : nullptr; }
  void Do(const std::string& command) {
    // Waits for the answer, so the change is finished in the other process before the test looks a
    // window up.
    commands_.Send(command + "\n");
    EXPECT_EQ(child_->ReadLine(), "done") << command;
  }
  void Kill() {
    child_->Kill();
    child_->Wait();
  }

 private:
  // Declared before the child: its path is needed to start the process, and as members are
  // destroyed in reverse order the FIFO outlasts it.
  zelq::testing::Fifo commands_;
  std::unique_ptr<ChildProcess> child_;
  std::vector<HWND> windows_;
};

TEST(DesktopIndex, LookupsFollowWindowsRetitledDestroyedAndOfAKilledProgram) {
  Holder holder("HeldWindow", {"one", "two", "three"});
  EXPECT_EQ(FindWindowA(nullptr, "two"), holder.window(1));
  EXPECT_EQ(FindWindowA("heldwindow", "two"), holder.window(1));  // classes compare without case
  EXPECT_EQ(FindWindowA("HeldWindow", "TWO"), nullptr);           // titles with it
  EXPECT_EQ(FindWindowA("Other", "two"), nullptr);
  // Three windows share the class, so any of them will do here.
  EXPECT_NE(FindWindowA("HeldWindow", nullptr), nullptr);
  std::string longTitle(600, 't');  // longer than a record keeps: never matched
  holder.Do("title 0 " + longTitle);
  EXPECT_EQ(FindWindowA(nullptr, longTitle.c_str()), nullptr);

  holder.Do("title 1 zwei");
  EXPECT_EQ(FindWindowA(nullptr, "two"), nullptr);
  EXPECT_EQ(FindWindowA("HeldWindow", "zwei"), holder.window(1));
  holder.Do("destroy 2");
  EXPECT_EQ(FindWindowA(nullptr, "three"), nullptr);
  holder.Kill();
  EXPECT_EQ(FindWindowA(nullptr, "zwei"), nullptr);
  EXPECT_FALSE(IsWindow(holder.window(1)));
}

TEST(DesktopIndex, ADamagedMissingOrPlantedIndexIsMadeAnewFromTheRecords) {
  Holder holder("HeldWindow", {"one", "two"});
  ASSERT_EQ(FindWindowA(nullptr, "two"), holder.window(1));
  std::string good = zelq::testing::FileContent(IndexFile());
  ASSERT_GT(good.size(), 16u);
  auto elsewhere = zelq::testing::Root() / "elsewhere";
  const std::string elsewhereBytes(200, 'e');
  std::ofstream(elsewhere) << elsewhereBytes;

  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"removed", [] {}},
      {"garbage", [] { std::ofstream(IndexFile()) << std::string(16 + 56 * 3, '\x5A'); }},
      {"cut inside an entry", [&] { std::ofstream(IndexFile()) << good.substr(0, good.size() - 20); }},
      {"an entry torn",
       [&] {
         // Flips a single bit of byte 19 and keeps the length, so the damage shows in the content
         // alone.
         std::string torn = good;
         torn[16 + 3] ^= 0x40;
         std::ofstream(IndexFile()) << torn;
       }},
      {"empty", [] { std::ofstream{IndexFile()}; }},
      {"a pipe", [] { mkfifo(IndexFile().c_str(), 0600); }},
      {"a link to another file", [&] { std::filesystem::create_symlink(elsewhere, IndexFile()); }},
  };
  int step = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the name before each case. That is the whole damage for "removed", and mkfifo and
    // create_symlink need it because they fail on a name that exists; it also keeps a later case
    // from writing through what an earlier one left.
    std::filesystem::remove(IndexFile());
    c.damage();
    EXPECT_EQ(FindWindowA(nullptr, "two"), holder.window(1));
    EXPECT_EQ(FindWindowA(nullptr, "missing"), nullptr);
    // And the index is kept again: a retitled window is found by its new title.
    std::string title = "title " + std::to_string(step++);
    holder.Do("title 0 " + title);
    EXPECT_EQ(FindWindowA("HeldWindow", title.c_str()), holder.window(0));
  }
  // Making the index anew must replace the link, not write through it into the file it leads to.
  EXPECT_EQ(zelq::testing::FileContent(elsewhere), elsewhereBytes);
}

}  // namespace
