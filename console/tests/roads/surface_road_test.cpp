// The machine's control surface on the road: installed by the product's
// installer, listed in the console's Control Surfaces menu, enabled there by
// the user, then moving a strip of the interface through the console and
// reading the strips back, all through its socket.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "console_road.h"
#include "zelqsurface/zelqsurface.h"

namespace road {
namespace {

// The Control Surfaces menu: the two preferences, then one submenu per
// plug-in; a plug-in's submenu: Enabled, Configure....
constexpr int kControlSurfaces = 4;
constexpr int kFirstPlugIn = 2;
constexpr int kEnabled = 0;

// Strip 1 (input 2) of the first bus: its mute button in client pixels.
Point MuteOfSecondStrip() { return {12 + 41 * 1 + 7 + 12, 169 + 35 + 9}; }

class SurfaceRoad : public ConsoleRoad {
 protected:
  void SetUp() override {
    ConsoleRoad::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ChildProcess install(ZELQINSTALL_PATH, {});
    ASSERT_EQ(install.Wait(), 0) << "the product did not install";
    StartConsole();
  }

  std::filesystem::path Socket() { return zelq::testing::Root() / "run" / zelqsurface::kSocketName; }

  // One request on a connection of its own; its answer, "" when none came.
  std::string Ask(const std::string& request) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, Socket().c_str(), sizeof a.sun_path - 1);
    std::string line;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, (request + "\n").data(), request.size() + 1, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size() + 1)) {
      char c;
      pollfd p{fd, POLLIN, 0};
      // The console answers on its next idle pass.
      while (poll(&p, 1, static_cast<int>(kPatience / std::chrono::milliseconds(1))) > 0 && recv(fd, &c, 1, 0) == 1 &&
             c != '\n')
        line += c;
    }
    close(fd);
    return line;
  }

  // Clicks Enabled in the surface's submenu of the Control Surfaces menu.
  bool ClickEnabled() {
    auto surfaces = OpenMenu(kControlSurfaces);
    if (!surfaces) return false;
    MoveTo(MenuItem(*surfaces, kFirstPlugIn));
    std::optional<TopWindow> sub;
    if (!Await([&] {
          auto open = Popups();
          for (auto& w : open)
            if (w.id != surfaces->id && w.x > surfaces->x) sub = w;
          return open.size() == 2 && sub;
        }))
      return false;
    MoveTo(MenuItem(*sub, kEnabled));
    Click(MenuItem(*sub, kEnabled));
    return MenusClosed();
  }

  std::string InputOnFirstBus(int input) {
    return LineOf(Panel({"mix", "1", "1"}), "input " + std::to_string(input) + " ");
  }
};

TEST_F(SurfaceRoad, EnabledFromTheMenuItMovesAStripAndReadsTheStripsBack) {
  EXPECT_FALSE(std::filesystem::exists(Socket())) << "listed, but not started before it is enabled";
  ASSERT_TRUE(ClickEnabled()) << "the surface's submenu did not open";
  ASSERT_TRUE(Await([&] { return std::filesystem::exists(Socket()); })) << "enabling did not start the surface";

  // Input 4's fader on the first bus, from the surface.
  EXPECT_EQ(Ask("set 1 128 0 3 8192"), "ok");
  EXPECT_TRUE(Await([&] { return InputOnFirstBus(4).find(" fader 0x2000 ") != std::string::npos; }))
      << "the fader did not reach the interface: " << InputOnFirstBus(4);
  // The console shows what it read next; the surface reads the same.
  EXPECT_TRUE(Await([&] { return Ask("get 1 128 0 3") == "ok 8192"; })) << Ask("get 1 128 0 3");

  // A strip the user mutes in the console, read through the surface.
  EXPECT_EQ(Ask("get 1 64 0 1"), "ok 0");
  Click(Client(MuteOfSecondStrip().x, MuteOfSecondStrip().y));
  EXPECT_TRUE(Await([&] { return Ask("get 1 64 0 1") == "ok 1"; })) << Ask("get 1 64 0 1");
  EXPECT_NE(InputOnFirstBus(2).find(" muted"), std::string::npos);

  EXPECT_EQ(Ask("get 2 64 0 0").rfind("ok ", 0), 0u) << "the bus count";
  EXPECT_EQ(Ask("set 1 128 0 99 0"), "refused") << "no such input";

  // Disabled from the menu again, it stops and its socket goes.
  ASSERT_TRUE(ClickEnabled());
  EXPECT_TRUE(Await([&] { return !std::filesystem::exists(Socket()); })) << "disabling did not stop the surface";
}

}  // namespace
}  // namespace road
