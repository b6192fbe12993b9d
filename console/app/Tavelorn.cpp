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
#include "windows.h"
#include "zelq/display.h"
#include "zelq/prefault.h"
#include "zelq/resources.h"

namespace {

// The display, the desktop and the registry, each opened once per process,
// are opened on threads of their own while the window signs in with the
// driver: the window's creation and the plug-in host's first read would
// otherwise wait for each in turn. What the threads open is what those
// would open.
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
// skin images, the first paint's buffers), each page a trap on first touch
// that the first window waited for. The heap is grown ahead by a block
// whose pages a thread faults in while the window signs in with the driver,
// and then frees; large blocks come from the heap and stay in it once
// freed, as images are made and dropped again. In large pages where the
// system gives them on request: a few traps, done long before the window
// needs the block, where 4 KB pages took the thread longer than the
// window's whole start-up.
class WarmHeap {
 public:
  // From the start on, large blocks come from the heap and stay in it.
  static void KeepLargeBlocks() {
    keeps_ = mallopt(M_MMAP_THRESHOLD, kLargest) && mallopt(M_TRIM_THRESHOLD, 2 * kBytes);
  }
  // Made after the threads that open ahead: a new thread's stack is mapped
  // under the lock a page fault may hold, and threads made while the block
  // was faulted in each waited for faults that clear megabytes.
  WarmHeap() {
    if (!keeps_) return;
    void* block = malloc(kBytes);
    if (!block) return;
    zelq::PreferLargePages(block, kBytes);
    try {
      faulting_ = std::thread([block] {
        zelq::FaultInFresh(block, kBytes);
        free(block);  // to the heap, not to the system
      });
    } catch (const std::system_error&) {
      free(block);  // no thread: the pages are faulted in as they are first used
    }
  }
  ~WarmHeap() {
    if (faulting_.joinable()) faulting_.join();
  }

 private:
  static constexpr size_t kBytes = size_t{12} << 20;
  static constexpr int kLargest = 32 << 20;  // the most malloc allows
  static inline bool keeps_ = false;
  std::thread faulting_;
};

class TavelornApp : public DorvelApp {
 protected:
  void RunMainDialog() override {
    OpenAhead ahead;
    RegisterConsoleProgramResources();
    zelq::PrepareBitmaps(AfxGetResourceHandle(), {std::begin(console_skin::kFirstPaintLargest),
                                                  std::end(console_skin::kFirstPaintLargest)});
    WarmHeap heap;
    DorvelApp::RunMainDialog();
  }
};

TavelornApp g_app;

}  // namespace

int main(int argc, char** argv) {
  WarmHeap::KeepLargeBlocks();
  return AfxMainPictured(argc, argv);
}
