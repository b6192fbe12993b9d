// The yardstick of the console's start-up: a trivial X program that shows
// one window of a given size and uploads one frame of that size into it, as
// the console's display does (through shared memory where the server offers
// it, else through the connection).
//
//   frame_upload_x11 WIDTH HEIGHT
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Neither black nor the grey of an unpainted surface: the benchmark counts
// only pixels that are neither as drawn.
constexpr uint32_t kColour = 0xFF336699u;

int Size(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return end != text && *end == 0 && v > 0 && v <= 16384 ? static_cast<int>(v) : 0;
}

// One frame's image, in memory the server shares when it can.
class Frame {
 public:
  Frame(Display* d, int width, int height) : d_(d) {
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    const unsigned depth = static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d)));
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (XShmQueryVersion(d, &major, &minor, &pixmaps)) {
      image_ = XShmCreateImage(d, visual, depth, ZPixmap, nullptr, &segment_, static_cast<unsigned>(width),
                               static_cast<unsigned>(height));
      segment_.shmid = image_ ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600) : -1;
      void* at = segment_.shmid >= 0 ? shmat(segment_.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (at != reinterpret_cast<void*>(-1)) {
        segment_.shmaddr = image_->data = static_cast<char*>(at);
        segment_.readOnly = False;
        shared_ = XShmAttach(d, &segment_);
        XSync(d, False);
      }
      if (segment_.shmid >= 0) shmctl(segment_.shmid, IPC_RMID, nullptr);
      if (!shared_ && image_) {
        if (at != reinterpret_cast<void*>(-1)) shmdt(at);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
      }
    }
    if (!image_) {
      pixels_.resize(bytes / 4);
      image_ = XCreateImage(d, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(pixels_.data()),
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    }
    uint32_t* p = reinterpret_cast<uint32_t*>(image_->data);
    for (size_t i = 0; i < bytes / 4; ++i) p[i] = kColour;
  }

  bool valid() const { return image_ != nullptr; }

  void Put(::Window w, GC gc) {
    if (shared_)
      XShmPutImage(d_, w, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                   static_cast<unsigned>(image_->height), False);
    else
      XPutImage(d_, w, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                static_cast<unsigned>(image_->height));
    XFlush(d_);
  }

 private:
  Display* d_;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool shared_ = false;
  std::vector<uint32_t> pixels_;
};

}  // namespace

int main(int argc, char** argv) {
  const int width = argc == 3 ? Size(argv[1]) : 0, height = argc == 3 ? Size(argv[2]) : 0;
  if (!width || !height) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0);
  XStoreName(d, w, "trivial");
  XSelectInput(d, w, ExposureMask);
  XMapWindow(d, w);
  Frame frame(d, width, height);
  if (!frame.valid()) return 1;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose && e.xexpose.count == 0) frame.Put(w, DefaultGC(d, DefaultScreen(d)));
  }
}
