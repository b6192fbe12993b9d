// The machine's control surface as the console meets it: created through
// COM from its registration, named, and carrying out the requests of its
// socket on the console's idle passes, through the host, while started.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DorvelPlugInApi.h"
#include "objbase.h"
#include "windows.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq_test.h"
#include "zelqsurface/zelqsurface.h"

namespace {

using namespace DorvelPlugInApi;

// Registered in this Windows form; SetUp maps the same path to the host's file system to put the
// library there.
constexpr char kServer[] = "C:\\Program Files\\ZELQ\\Audio\\zelqsurface.dll";

// A host that answers from a table and writes down what it was asked.
class RecordingHost final : public DorvelPlugInHost {
 public:
  int32_t GetApiVersion() override { return kPlugInApiVersion; }
  // Writes the call down before deciding, so refused requests are recorded too. A caption is given
  // for whatever bus and channel is asked, and p->value stays as it came, which is why the
  // caption's answer reads "ok 0 Bus 1 - Analog 1-2".
  bool GetParameter(SurfaceParameter* p) override {
    calls.push_back(Describe("get", *p));
    if (p->scope == kScopeInput && p->kind == kInputFader && p->channel == 3) {
      p->value = 16384;
      return true;
    }
    if (p->scope == kScopeBus && p->kind == kBusCaption) {
      std::strcpy(p->text, "Bus 1 - Analog 1-2");
      return true;
    }
    return false;
  }
  // Only channels from 20 up are refused: 25 is turned down, while -1 passes as it is below 20.
  bool SetParameter(SurfaceParameter* p) override {
    calls.push_back(Describe("set", *p));
    return p->channel < 20;
  }
  std::vector<std::string> calls;

 private:
  // The value is part of the text for a get as well; it shows the 0 that CarryOut's cleared record
  // holds before the host fills it in.
  static std::string Describe(const char* what, const SurfaceParameter& p) {
    return std::string(what) + " " + std::to_string(p.scope) + " " + std::to_string(p.kind) + " " +
           std::to_string(p.bus) + " " + std::to_string(p.channel) + " " + std::to_string(p.value);
  }
};

// A user's program on the surface's socket.
class Client {
 public:
  explicit Client(const std::filesystem::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The struct starts zeroed and the copy stops one byte short, so the path keeps its closing
    // zero.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { close(fd_); }
  bool connected() const { return connected_; }
  // ASSERT_EQ returns from the function it stands in, which must therefore return void.
  // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
  // test program.
  void Send(const std::string& text) {
    ASSERT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
  }
  // The next answer line; "" when the connection ended or nothing came.
  std::string Line() {
    std::string line;
    char c;
    for (;;) {
      // The wait is bounded so that a missing answer fails a test rather than hanging it. A line
      // cut off before its end is dropped, not returned in part.
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, zelq::testing::kHangGuardMs) <= 0 || recv(fd_, &c, 1, 0) != 1) return {};
      if (c == '\n') return line;
      line += c;
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

class SurfacePlugIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // copy_file refuses a target that exists, so each test has to begin with no library at this
    // path.
    const std::filesystem::path file = zelq::HostPathFromWindows(kServer);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(ZELQSURFACE_SERVER, file);
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT,
                           (std::string("CLSID\\") + zelqsurface::kClassIdText + "\\InprocServer32").c_str(), REG_SZ,
                           kServer, 0),
              ERROR_SUCCESS);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // As the console creates it: the class id itself as the interface.
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(zelqsurface::kClassId, nullptr, CLSCTX_INPROC_SERVER, zelqsurface::kClassId,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // This takes a second reference; releasing the first leaves plugIn as the one the fixture
    // holds, which TearDown relies on when it expects the count to reach 0.
    ASSERT_EQ(object->QueryInterface(IID_DorvelPlugIn, reinterpret_cast<void**>(&plugIn)), S_OK);
    object->Release();
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, and plugIn is then still null. The
    // release comes before CoUninitialize, which may unload the library holding the object's code.
    if (plugIn) {
      EXPECT_EQ(plugIn->Release(), 0u);
    }
    CoUninitialize();
  }

  std::filesystem::path Socket() const { return zelq::RunDir() / zelqsurface::kSocketName; }

  DorvelPlugIn* plugIn = nullptr;
  // Lives until after TearDown, so the pointer handed to Start outlasts the plug-in.
  RecordingHost host;
};

TEST_F(SurfacePlugIn, AnswersVersionOneAndItsName) {
  EXPECT_EQ(plugIn->GetApiVersion(), 1);
  SurfaceNotification query{&host, {kScopePlugIn, kPlugInName, 0, 0, 0, {}}, 0};
  // Filled with non-zero bytes so that the check of the last byte shows the rest of the array was
  // written, not just the name and its end.
  std::memset(query.p.text, 'x', sizeof query.p.text);
  plugIn->Query(&query);
  EXPECT_STREQ(query.p.text, "ZELQ Surface");
  EXPECT_EQ(query.p.text[sizeof query.p.text - 1], 0) << "zero-filled";
  // Starts as a non-null value so that the test can see a refused QueryInterface clear it.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(plugIn->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(SurfacePlugIn, RequestsOfItsSocketGoToTheHostOnIdlePassesWhileStarted) {
  EXPECT_FALSE(std::filesystem::exists(Socket())) << "no socket before it is started";
  plugIn->Start(&host);
  ASSERT_TRUE(std::filesystem::exists(Socket()));
  // The cases with leading spaces, a tab and a carriage return pass because CarryOut splits on
  // white space. An empty request still gets an answer line, so Line() returning "" can stand for
  // a lost connection.
  struct Case {
    const char* request;
    const char* answer;
    const char* call;  // what the host was asked, "" for nothing
  } cases[] = {
      {"set 1 128 0 3 16384", "ok", "set 1 128 0 3 16384"},
      {"set 1 64 2 25 1", "refused", "set 1 64 2 25 1"},
      {"get 1 128 0 3", "ok 16384", "get 1 128 0 3 0"},
      {"get 2 8 1 0", "ok 0 Bus 1 - Analog 1-2", "get 2 8 1 0 0"},
      {"get 1 128 0 4", "refused", "get 1 128 0 4 0"},
      {"  set\t1 128 0 -1 0\r", "ok", "set 1 128 0 -1 0"},
      {"set 1 128 0 3", "bad request", ""},
      {"get 1 128 0 3 9", "bad request", ""},
      {"set 1 128 0 3 99999999999", "bad request", ""},
      {"get 1 128 x 3", "bad request", ""},
      {"fader 0 3 16384", "bad request", ""},
      {"", "bad request", ""},
  };
  Client client(Socket());
  ASSERT_TRUE(client.connected());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    host.calls.clear();
    client.Send(std::string(c.request) + "\n");
    EXPECT_TRUE(host.calls.empty()) << "carried out only on an idle pass";
    plugIn->Idle(&host);
    EXPECT_EQ(client.Line(), c.answer);
    EXPECT_EQ(host.calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }

  // Requests in one piece, and a line cut in two, are each answered in turn.
  host.calls.clear();
  // The last request is cut inside a number: "get 1 1" and "28 0 3" join to "get 1 128 0 3". The
  // plug-in must keep the unfinished part between idle passes, or the third answer would not come.
  client.Send("get 1 128 0 3\nset 1 128 0 3 0\nget 1 1");
  plugIn->Idle(&host);
  client.Send("28 0 3\n");
  plugIn->Idle(&host);
  EXPECT_EQ(client.Line(), "ok 16384");
  EXPECT_EQ(client.Line(), "ok");
  EXPECT_EQ(client.Line(), "ok 16384");
  EXPECT_EQ(host.calls.size(), 3u);

  // Stopped, it lets its users go and its socket is gone.
  plugIn->Stop(&host);
  EXPECT_EQ(client.Line(), "");
  EXPECT_FALSE(std::filesystem::exists(Socket()));
  // An idle pass after Stop must not reach the host, so the count stays at 3.
  plugIn->Idle(&host);
  EXPECT_EQ(host.calls.size(), 3u);
}

TEST_F(SurfacePlugIn, AnEndlessLineEndsItsConnectionOnly) {
  plugIn->Start(&host);
  Client flooding(Socket()), other(Socket());
  ASSERT_TRUE(flooding.connected() && other.connected());
  // One byte past the limit and no line end, so the connection has to be dropped without waiting
  // for the line to finish.
  flooding.Send(std::string(zelqsurface::kMaxLine + 1, '1'));
  other.Send("get 1 128 0 3\n");
  plugIn->Idle(&host);
  EXPECT_EQ(flooding.Line(), "") << "let go";
  EXPECT_EQ(other.Line(), "ok 16384");
  EXPECT_EQ(host.calls, std::vector<std::string>{"get 1 128 0 3 0"});

  // A socket left by a console that ended is taken over.
  plugIn->Stop(&host);
  // A plain file serves as the leftover, since bind fails on any path that already exists.
  std::ofstream(Socket()) << "left over";
  plugIn->Start(&host);
  Client again(Socket());
  ASSERT_TRUE(again.connected());
  again.Send("get 1 128 0 3\n");
  plugIn->Idle(&host);
  EXPECT_EQ(again.Line(), "ok 16384");
}

}  // namespace
