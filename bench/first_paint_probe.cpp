// Starts a program and reports, in milliseconds, when its window named NAME
// first shows the page's background colour at a point inside its margin:
// the moment a user sees the page, measured from outside the program.
//
// usage: first_paint_probe NAME RRGGBB PROGRAM [ARGS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

Window find_window(Display* display, Window root, const char* name) {
  Window parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* title = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &title) && title && std::strcmp(title, name) == 0 &&
        XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        attributes.width > 100) {
      found = children[i];
    }
    if (title) XFree(title);
    if (!found) found = find_window(display, children[i], name);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: first_paint_probe NAME RRGGBB PROGRAM [ARGS...]\n");
    return 2;
  }
  const unsigned long want = std::strtoul(argv[2], nullptr, 16);
  // Windows come and go while we look; a vanished one is not an error here.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) return 2;
  const auto elapsed = [&] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  int result = 1;
  while (elapsed() < 30000) {
    if (Window window = find_window(display, DefaultRootWindow(display), argv[1])) {
      XImage* image = XGetImage(display, window, 8, 40, 1, 1, AllPlanes, ZPixmap);
      if (image) {
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        if (pixel == want) {
          std::printf("%.1f\n", elapsed());
          result = 0;
          break;
        }
      }
    }
    if (std::getenv("PROBE_DEBUG")) {
      if (Window w = find_window(display, DefaultRootWindow(display), argv[1])) {
        if (XImage* image = XGetImage(display, w, 8, 40, 1, 1, AllPlanes, ZPixmap)) {
          std::fprintf(stderr, "%06lx\n", XGetPixel(image, 0, 0) & 0xFFFFFF);
          XDestroyImage(image);
        }
      }
    }
    usleep(2000);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  return result;
}
