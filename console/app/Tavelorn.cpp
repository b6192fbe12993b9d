// Tavelorn, the mixer console. With a display it opens its window there;
// with --screenshot FILE it runs headless for a second of its own time,
// writes the window (or the box it shows) as a PNG and ends.
#include <malloc.h>

#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "ConsoleResources.h"
#include "ConsoleSkin.h"
#include "DorvelApp.h"
#include "DorvelDlg.h"
#include "DriverProtocol.h"
#include "windows.h"
#include "zelq/device.h"
#include "zelq/display.h"
#include "zelq/prefault.h"
#include "zelq/resources.h"

namespace {

// The display, the desktop and the registry, each opened once per process,
// are opened on threads of their own while the window signs in with the
// driver: the window's creation and the plug-in host's first read would
// otherwise wait for each in turn. The driver's device is opened ahead too,
// while the window's resources are registered, for the sign-in to take.
// What the threads open is what those would open.
// The faces the first paint writes in (the frame's and the dialog's, the
// controls' small one) rendered once for the printable ASCII into the glyph
// caches every drawing shares: a face's first glyph sets up its hinting,
// and each glyph after is rasterised once. A letter at a time, so that the
// window's own drawing meanwhile waits for one glyph at most.
void RenderGlyphsAhead() {
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return;
  struct Face {
    int height, weight;
  };
  // The frame's and the dialog's 8 points, the controls' 7 points, at 96 dpi.
  constexpr Face kFaces[] = {{-11, FW_NORMAL}, {-9, FW_NORMAL}, {-11, FW_BOLD}};
  for (const Face& f : kFaces) {
    HFONT font = ::CreateFontA(f.height, 0, 0, 0, f.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    if (!font) continue;
    HGDIOBJ previous = ::SelectObject(dc, font);
    for (char c = ' '; c <= '~'; ++c) ::TextOutA(dc, 0, 0, &c, 1);
    ::SelectObject(dc, previous);
    ::DeleteObject(font);
  }
  ::DeleteDC(dc);
}

class OpenAhead {
 public:
  OpenAhead() {
    Start([] { zelq::OpenDeviceAhead(kBusDeviceName); });
    Start([] { zelq::CurrentDisplay(); });
    Start(zelq::PrepareDesktop);
    Start([] {
      HKEY key = nullptr;
      if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key) == ERROR_SUCCESS) ::RegCloseKey(key);
    });
    Start(RenderGlyphsAhead);
  }
  ~OpenAhead() {
    for (std::thread& t : threads_) t.join();
  }

 private:
  template <class Work>
  void Start(Work work) {
    try {
      threads_.emplace_back(work);
    } catch (const std::system_error&) {
      // No thread: the start-up opens it when it comes to it.
    }
  }
  std::vector<std::thread> threads_;
};

// The start-up fills megabytes of fresh memory (the window's surface, the
// skin images, the first paint's buffers), each 4 KB page a trap on first
// touch that the first window waited for. The heap is grown ahead by a
// block asked to be backed by large pages where the system gives them on
// request, and the block goes straight back to it: one trap then maps what
// took hundreds. Large blocks come from the heap and stay in it once freed,
// as images are made and dropped again. (A thread that faulted the block in
// ahead won nothing over this and cost a core milliseconds.)
// Every heap, the threads' too, grows in steps of megabytes: each step
// changes the address space, which the page faults of every thread and the
// driver's reads of our memory wait for, and the start-up took dozens.
void GrowHeapAhead() {
  constexpr size_t kBytes = size_t{12} << 20;
  constexpr int kLargest = 32 << 20;  // the most malloc allows
  constexpr int kGrowthStep = 4 << 20;
  if (!mallopt(M_MMAP_THRESHOLD, kLargest) || !mallopt(M_TRIM_THRESHOLD, 2 * kBytes) ||
      !mallopt(M_TOP_PAD, kGrowthStep))
    return;
  if (void* block = malloc(kBytes)) {
    zelq::PreferLargePages(block, kBytes);
    free(block);
  }
}

class TavelornApp : public DorvelApp {
 protected:
  void RunMainDialog() override {
    OpenAhead ahead;
    RegisterConsoleProgramResources();
    zelq::PrepareBitmaps(AfxGetResourceHandle(), {std::begin(console_skin::kFirstPaintLargest),
                                                  std::end(console_skin::kFirstPaintLargest)});
    DorvelApp::RunMainDialog();
  }
};

TavelornApp g_app;

}  // namespace

int main(int argc, char** argv) {
  GrowHeapAhead();
  return AfxMainPictured(argc, argv);
}
