// x11_probe: what the desktop test needs from the X server, without a window manager.
//   x11_probe windows <title>          ids of the mapped top-level windows with that title, one a line
//   x11_probe close <id>               a close request (WM_DELETE_WINDOW), as a window manager sends it
//   x11_probe snapshot <id> <file.ppm> the window's pixels as a PPM file; prints how many colours it has
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

std::string window_title(Display* display, Window window) {
  Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom const net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

int list_windows(Display* display, char const* title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 1;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (window_title(display, children[i]) == title) std::printf("%lu\n", children[i]);
  }
  if (children != nullptr) XFree(children);
  return 0;
}

int close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

int snapshot(Display* display, Window window, char const* file) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  std::FILE* out = std::fopen(file, "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  std::set<unsigned long> colours;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      auto const pixel = XGetPixel(image, x, y);
      colours.insert(pixel);
      unsigned char const rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                    static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                    static_cast<unsigned char>(pixel & image->blue_mask)};
      std::fwrite(rgb, 1, 3, out);
    }
  }
  std::fclose(out);
  XDestroyImage(image);
  std::printf("%zu\n", colours.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_probe: no display\n");
    return 2;
  }
  int status = 2;
  std::string const command = argc > 1 ? argv[1] : "";
  if (command == "windows" && argc == 3) status = list_windows(display, argv[2]);
  else if (command == "close" && argc == 3) status = close_window(display, std::strtoul(argv[2], nullptr, 10));
  else if (command == "snapshot" && argc == 4) status = snapshot(display, std::strtoul(argv[2], nullptr, 10), argv[3]);
  else std::fprintf(stderr, "x11_probe: windows <title> | close <id> | snapshot <id> <file.ppm>\n");
  XCloseDisplay(display);
  return status;
}
