// Starts a program on the current X display and times it by the X server's own events:
// from just before fork/exec to the moment the program's top-level window is mapped and every
// pixel of its client area has been drawn (XDamage), then optionally idles, closes it through
// the window manager and times the exit. Prints one "key=value" line per figure.
//
//   vokil_xlaunch [--close | --terminate] [--idle S [--idle-warmup S]] [--timeout S]
//                 [--expect-client WxH | --expect-frame WxH] [--watch-file PATH]
//                 [--warp X,Y] [--setenv NAME=VALUE]... [--log FILE]
//                 [--before-idle COMMAND [--await-write PATH] [--await-redraw]]
//                 [--smaps FILE]
//                 -- PROGRAM [ARGS...]
//   vokil_xlaunch --wait-wm [--timeout S]
//
// Without --close or --terminate the program is killed (SIGKILL) once painted.
//
// --before-idle runs COMMAND (with /bin/sh, VOKIL_XLAUNCH_WINDOW set to the program's window)
// once the program has painted and before the idle's warm-up: what a user or another program
// does to it first (a key typed, a file written into its folder). With --await-write the idle
// waits, after COMMAND, for PATH to be written (a file closed after writing, or renamed to PATH,
// as inotify reports it): the program's own save of what COMMAND did. With --await-redraw it
// waits for the program to draw into its window a rectangle at least half its client area wide
// (a line of text drawn again, not the caret's blink) and reports, as redrawn_s, how long after
// COMMAND ended that came: the time another program's change took to show. --smaps copies the
// program's /proc/PID/smaps to FILE at the moment it has painted: where its memory is.
//
// How the window is found: before the program starts we select SubstructureNotify on the root,
// so the server tells us of every window created there. For each one we at once select
// StructureNotify and PropertyChange on it and create a Damage object on it (RawRectangles).
// The window that the window manager reparents into a frame, and that names the program's
// process in _NET_WM_PID (where it names one), is the program's top-level. The
// server reports every rectangle rendered into it; painted means the union of the rectangles
// reported since the window was mapped (and since it last changed size) covers the whole client
// area. A backing store's first flush after the first expose covers it; a background clear by
// the server would too, but Qt and GTK windows have no background pixmap.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "vokil_xlaunch: %s\n", what.c_str());
  std::exit(2);
}

struct Options {
  double timeout = 60;        // seconds for any one wait
  bool close = false;         // close through the window manager after painting
  bool terminate = false;     // SIGTERM after painting (a program that only hides on close)
  double idleWarmup = 0;      // seconds after painting before the idle interval
  double idle = 0;            // seconds of idle measurement
  int expectFrameW = 0, expectFrameH = 0;  // painted only once the outer frame has this size
  int expectClientW = 0, expectClientH = 0;  // or once the client area has this size
  bool waitWm = false;  // only wait for a window manager to take the display
  std::string log = "/dev/null";
  std::vector<std::string> setenv;  // NAME=VALUE for the program only
  int warpX = -1, warpY = -1;  // where to put the pointer before the start
  std::string watchFile;  // reports whether the program replaced or changed it before the close
  std::string beforeIdle;  // a shell command run once painted, before the idle
  std::string awaitWrite;  // a file the program writes after beforeIdle, waited for
  bool awaitRedraw = false;  // after beforeIdle, wait for a wide rectangle drawn into the window
  std::string smaps;       // where /proc/PID/smaps is copied once painted
  std::vector<char*> argv;
};

Options Parse(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + a);
      return argv[++i];
    };
    if (a == "--") {
      ++i;
      break;
    } else if (a == "--close") {
      o.close = true;
    } else if (a == "--terminate") {
      o.terminate = true;
    } else if (a == "--idle") {
      o.idle = std::stod(next());
    } else if (a == "--idle-warmup") {
      o.idleWarmup = std::stod(next());
    } else if (a == "--timeout") {
      o.timeout = std::stod(next());
    } else if (a == "--expect-client") {
      if (std::sscanf(next().c_str(), "%dx%d", &o.expectClientW, &o.expectClientH) != 2) {
        Fail("--expect-client takes WIDTHxHEIGHT");
      }
    } else if (a == "--wait-wm") {
      o.waitWm = true;
    } else if (a == "--warp") {
      if (std::sscanf(next().c_str(), "%d,%d", &o.warpX, &o.warpY) != 2) Fail("--warp takes X,Y");
    } else if (a == "--watch-file") {
      o.watchFile = next();
    } else if (a == "--before-idle") {
      o.beforeIdle = next();
    } else if (a == "--await-write") {
      o.awaitWrite = next();
    } else if (a == "--await-redraw") {
      o.awaitRedraw = true;
    } else if (a == "--smaps") {
      o.smaps = next();
    } else if (a == "--setenv") {
      o.setenv.push_back(next());
    } else if (a == "--log") {
      o.log = next();
    } else if (a == "--expect-frame") {
      if (std::sscanf(next().c_str(), "%dx%d", &o.expectFrameW, &o.expectFrameH) != 2) {
        Fail("--expect-frame takes WIDTHxHEIGHT");
      }
    } else {
      Fail("unknown option " + a);
    }
  }
  for (; i < argc; ++i) o.argv.push_back(argv[i]);
  if (o.waitWm) return o;
  if (o.argv.empty()) Fail("usage: vokil_xlaunch [options] -- PROGRAM [ARGS...]");
  o.argv.push_back(nullptr);
  return o;
}

// CPU time in nanoseconds (schedstat) and context switches, summed over the process's threads.
struct TaskCounters {
  double cpuSeconds = 0;  // from schedstat, nanosecond resolution
  long ticks = 0;         // utime + stime of the whole process, in clock ticks
  long voluntary = 0;
  long involuntary = 0;
  int threads = 0;
};

TaskCounters ReadCounters(pid_t pid) {
  TaskCounters c;
  const std::string base = "/proc/" + std::to_string(pid);
  {
    std::ifstream stat(base + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos) {
      std::istringstream rest(line.substr(close + 2));
      std::string field;
      // Fields after the name start at 3 (state); utime is 14, stime 15.
      for (int n = 3; n <= 15 && rest >> field; ++n) {
        if (n == 14 || n == 15) c.ticks += std::stol(field);
      }
    }
  }
  const std::string tasks = base + "/task";
  // Enumerate threads through the directory listing.
  if (auto* dir = opendir(tasks.c_str())) {
    while (auto* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      const std::string t = tasks + "/" + e->d_name;
      std::ifstream sched(t + "/schedstat");
      double ns = 0;
      if (sched >> ns) c.cpuSeconds += ns * 1e-9;
      std::ifstream status(t + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
          c.voluntary += std::stol(line.substr(24));
        } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
          c.involuntary += std::stol(line.substr(27));
        }
      }
      ++c.threads;
    }
    closedir(dir);
  }
  return c;
}

// The peak resident set so far (VmHWM), in kB; -1 when it cannot be read.
// A figure of /proc/PID/status in KiB ("VmHWM:", "VmRSS:"), -1 when it cannot be read.
long StatusKb(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

long PeakRss(pid_t pid) { return StatusKb(pid, "VmHWM:"); }

class Display {
 public:
  Display() {
    conn_ = xcb_connect(nullptr, &screenNumber_);
    if (xcb_connection_has_error(conn_)) Fail("cannot open the X display");
    const xcb_setup_t* setup = xcb_get_setup(conn_);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber_; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_damage_id);
    if (!ext || !ext->present) Fail("the X server has no DAMAGE extension");
    damageEvent_ = ext->first_event;
    auto* version = xcb_damage_query_version_reply(
        conn_, xcb_damage_query_version(conn_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr);
    if (!version) Fail("cannot initialise DAMAGE");
    free(version);
    frameExtents_ = Atom("_NET_FRAME_EXTENTS");
    wmPid_ = Atom("_NET_WM_PID");
    closeWindow_ = Atom("_NET_CLOSE_WINDOW");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_aux_sync();
  }
  ~Display() { xcb_disconnect(conn_); }

  xcb_connection_t* conn() const { return conn_; }
  xcb_window_t root() const { return root_; }
  uint8_t damageEvent() const { return damageEvent_; }
  xcb_atom_t frameExtents() const { return frameExtents_; }
  int fd() const { return fd_(); }

  xcb_atom_t Atom(const char* name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::strlen(name), name),
                                    nullptr);
    if (!r) Fail(std::string("cannot intern ") + name);
    const xcb_atom_t a = r->atom;
    free(r);
    return a;
  }

  void xcb_aux_sync() {
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }

  // Starts watching a new window: its structure, its properties and what is drawn into it.
  void Watch(xcb_window_t w) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, w, XCB_CW_EVENT_MASK, &mask);
    const xcb_damage_damage_t d = xcb_generate_id(conn_);
    xcb_damage_create(conn_, d, w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(conn_);
  }

  // Whether the window names `pid` as its process; a window that names no process counts as
  // the program's, since some toolkits do not set _NET_WM_PID.
  bool OwnedBy(xcb_window_t w, pid_t pid) {
    auto* r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, w, wmPid_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    bool owned = true;
    if (r && xcb_get_property_value_length(r) == 4) {
      owned = *static_cast<uint32_t*>(xcb_get_property_value(r)) == static_cast<uint32_t>(pid);
    }
    free(r);
    return owned;
  }

  bool Viewable(xcb_window_t w) {
    auto* r = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
    const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return v;
  }

  bool Geometry(xcb_window_t w, int* width, int* height) {
    auto* r = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
    if (!r) return false;
    *width = r->width;
    *height = r->height;
    free(r);
    return true;
  }

  // left, right, top, bottom; false when the window manager has not set them.
  bool Extents(xcb_window_t w, uint32_t out[4]) {
    auto* r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, w, frameExtents_, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    const bool ok = r && xcb_get_property_value_length(r) == 16;
    if (ok) std::memcpy(out, xcb_get_property_value(r), 16);
    free(r);
    return ok;
  }

  // Waits until the root names the window manager's check window (_NET_SUPPORTING_WM_CHECK),
  // which an EWMH window manager sets once it manages the screen.
  bool WaitForWindowManager(double timeout) {
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    const double end = Now() + timeout;
    for (;;) {
      auto* r = xcb_get_property_reply(
          conn_, xcb_get_property(conn_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
      const bool set = r && xcb_get_property_value_length(r) == 4;
      free(r);
      if (set) return true;
      // Anything that arrives after the query can be the property; each wakes us to look again.
      for (;;) {
        xcb_generic_event_t* ev = xcb_poll_for_event(conn_);
        if (ev) {
          const bool property = (ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
          free(ev);
          if (property) break;
          continue;
        }
        const double left = end - Now();
        if (left <= 0 || xcb_connection_has_error(conn_)) return false;
        pollfd fd{fd_(), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left * 1000) + 1);
      }
    }
  }

  void Warp(int px, int py) {
    xcb_warp_pointer(conn_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<int16_t>(px),
                     static_cast<int16_t>(py));
    xcb_aux_sync();
  }

  void RequestClose(xcb_window_t w) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = closeWindow_;
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = 2;  // a pager or tool, as wmctrl says
    xcb_send_event(conn_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
  }

 private:
  int fd_() const { return xcb_get_file_descriptor(conn_); }

  xcb_connection_t* conn_ = nullptr;
  int screenNumber_ = 0;
  xcb_window_t root_ = 0;
  uint8_t damageEvent_ = 0;
  xcb_atom_t frameExtents_ = 0;
  xcb_atom_t closeWindow_ = 0;
  xcb_atom_t wmPid_ = 0;
};

// Which pixels of the client area have been drawn since it was mapped at its present size.
struct Coverage {
  int width = 0, height = 0;
  long covered = 0;
  std::vector<unsigned char> pixels;

  void Reset(int w, int h) {
    width = w;
    height = h;
    covered = 0;
    pixels.assign(static_cast<size_t>(w) * h, 0);
  }
  void Add(int x, int y, int w, int h) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(width, x + w), y1 = std::min(height, y + h);
    for (int yy = y0; yy < y1; ++yy) {
      for (int xx = x0; xx < x1; ++xx) {
        unsigned char& p = pixels[static_cast<size_t>(yy) * width + xx];
        if (!p) {
          p = 1;
          ++covered;
        }
      }
    }
  }
  bool Full() const { return width > 0 && covered == static_cast<long>(width) * height; }
};

}  // namespace

// Runs opt.beforeIdle, and then waits for opt.awaitWrite to be written, as --before-idle says.
// The watch is set before the command runs, so that a write that follows at once is seen.
// Returns when the command ended.
template <typename Fail>
double BeforeIdle(const Options& opt, xcb_window_t window, int pidfd, const Fail& fail) {
  int watch = -1;
  std::string name;
  if (!opt.awaitWrite.empty()) {
    const std::string& path = opt.awaitWrite;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
      fail("cannot watch " + folder);
    }
  }
  const std::string command = "VOKIL_XLAUNCH_WINDOW=" + std::to_string(window) + "; export " +
                              "VOKIL_XLAUNCH_WINDOW; " + opt.beforeIdle;
  const int status = std::system(command.c_str());
  if (status != 0) fail("--before-idle failed: " + opt.beforeIdle);
  const double ended = Now();
  const double end = ended + opt.timeout;
  for (bool written = watch < 0; !written;) {
    const double left = end - Now();
    if (left <= 0) fail("timed out waiting for " + opt.awaitWrite + " to be written");
    pollfd fds[2] = {{watch, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left * 1000) + 1) <= 0) continue;
    if (fds[1].revents != 0) fail("the program exited before it wrote " + opt.awaitWrite);
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      written = written || (event->len > 0 && name == event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (watch >= 0) close(watch);
  return ended;
}

// The next rectangle at least `width` pixels wide that the program draws into `window`, when the
// server reported it; nothing if none came by `until`.
template <typename Fail>
std::optional<double> NextWideDrawing(Display& x, xcb_window_t window, int width, int pidfd,
                                      double until, const Fail& fail) {
  for (;;) {
    xcb_generic_event_t* ev = xcb_poll_for_event(x.conn());
    if (!ev) {
      if (xcb_connection_has_error(x.conn())) fail("lost the X connection");
      const double left = until - Now();
      if (left <= 0) return std::nullopt;
      pollfd fds[2] = {{x.fd(), POLLIN, 0}, {pidfd, POLLIN, 0}};
      poll(fds, 2, static_cast<int>(left * 1000) + 1);
      if (fds[1].revents & POLLIN) fail("the program exited while drawing was awaited");
      continue;
    }
    const double t = Now();
    bool drawn = false;
    if ((ev->response_type & 0x7f) == x.damageEvent() + XCB_DAMAGE_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
      drawn = e->drawable == window && e->area.width >= width;
    }
    free(ev);
    if (drawn) return t;
  }
}

int main(int argc, char** argv) {
  const Options opt = Parse(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  Display x;
  if (opt.waitWm) return x.WaitForWindowManager(opt.timeout) ? 0 : 1;

  auto fileStamp = [&opt]() -> std::string {
    struct stat st {};
    if (opt.watchFile.empty() || ::stat(opt.watchFile.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
  };
  const std::string stampBefore = fileStamp();
  if (opt.warpX >= 0) x.Warp(opt.warpX, opt.warpY);

  const double t0 = Now();
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    const int out = open(opt.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    for (const std::string& assignment : opt.setenv) putenv(const_cast<char*>(assignment.c_str()));
    execvp(opt.argv[0], opt.argv.data());
    _exit(127);
  }
  std::printf("pid=%d\n", static_cast<int>(pid));
  std::fflush(stdout);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) Fail("pidfd_open failed");

  // Outcome of the program: collected at most once.
  bool exited = false;
  int status = 0;
  rusage usage{};
  auto reap = [&] {
    if (!exited && wait4(pid, &status, 0, &usage) == pid) exited = true;
  };
  auto fail = [&](const std::string& why) {
    if (!exited) {
      kill(pid, SIGKILL);
      reap();
    }
    Fail(why);
  };

  xcb_window_t client = 0;
  bool mapped = false;
  double tCreate = 0, tMap = 0, tFirstDamage = 0, tPainted = 0;
  int resizes = 0;
  Coverage coverage;
  uint32_t extents[4] = {0, 0, 0, 0};
  bool haveExtents = false;
  std::map<xcb_window_t, bool> watched;

  auto sizeSettled = [&] {
    if (opt.expectClientW != 0 &&
        (coverage.width != opt.expectClientW || coverage.height != opt.expectClientH)) {
      return false;
    }
    if (opt.expectFrameW == 0) return true;
    if (!haveExtents) return false;
    return coverage.width + static_cast<int>(extents[0] + extents[1]) == opt.expectFrameW &&
           coverage.height + static_cast<int>(extents[2] + extents[3]) == opt.expectFrameH;
  };
  auto becomeMapped = [&](double t) {
    if (mapped) return;
    mapped = true;
    tMap = t;
    int w = 0, h = 0;
    if (x.Geometry(client, &w, &h)) coverage.Reset(w, h);
    haveExtents = x.Extents(client, extents);
  };

  while (tPainted == 0) {
    xcb_generic_event_t* ev = xcb_poll_for_event(x.conn());
    if (!ev) {
      if (xcb_connection_has_error(x.conn())) fail("lost the X connection");
      const double left = opt.timeout - (Now() - t0);
      if (left <= 0) fail("timed out waiting for the window to be painted");
      pollfd fds[2] = {{x.fd(), POLLIN, 0}, {pidfd, POLLIN, 0}};
      poll(fds, 2, static_cast<int>(left * 1000) + 1);
      if (fds[1].revents & POLLIN) {
        // Only fatal when the program has gone; drain X first so nothing is lost.
        if (!xcb_poll_for_queued_event(x.conn())) {
          reap();
          std::printf("exit_status=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
          fail("the program exited before its window was painted");
        }
      }
      continue;
    }
    const double t = Now();
    const uint8_t type = ev->response_type & 0x7f;
    if (type == 0) {
      // An error: typically a window that was gone before we could watch it.
    } else if (type == XCB_CREATE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
      if (e->parent == x.root() && !e->override_redirect && !watched.count(e->window)) {
        watched[e->window] = true;
        x.Watch(e->window);
        if (tCreate == 0) tCreate = t;
      }
    } else if (type == XCB_REPARENT_NOTIFY) {
      auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
      if (!client && watched.count(e->window) && e->parent != x.root() &&
          x.OwnedBy(e->window, pid)) {
        client = e->window;
        if (x.Viewable(client)) becomeMapped(t);  // mapped before we could see it
      }
    } else if (type == XCB_MAP_NOTIFY) {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
      if (client && e->window == client) becomeMapped(t);
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
      if (client && e->window == client && mapped &&
          (e->width != coverage.width || e->height != coverage.height)) {
        coverage.Reset(e->width, e->height);
        ++resizes;
      }
    } else if (type == XCB_PROPERTY_NOTIFY) {
      auto* e = reinterpret_cast<xcb_property_notify_event_t*>(ev);
      if (client && e->window == client && e->atom == x.frameExtents()) {
        haveExtents = x.Extents(client, extents);
      }
    } else if (type == x.damageEvent() + XCB_DAMAGE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
      if (client && e->drawable == client && mapped) {
        if (tFirstDamage == 0) tFirstDamage = t;
        coverage.Add(e->area.x, e->area.y, e->area.width, e->area.height);
      }
    }
    free(ev);
    if (mapped && coverage.Full() && sizeSettled()) tPainted = t;
  }

  std::printf("create_s=%.6f\nmap_s=%.6f\nfirst_damage_s=%.6f\nstartup_s=%.6f\n", tCreate - t0,
              tMap - t0, tFirstDamage - t0, tPainted - t0);
  std::printf("client_width=%d\nclient_height=%d\nresizes=%d\n", coverage.width, coverage.height,
              resizes);
  if (haveExtents) {
    std::printf("frame_width=%u\nframe_height=%u\n", coverage.width + extents[0] + extents[1],
                coverage.height + extents[2] + extents[3]);
  }
  const TaskCounters atPaint = ReadCounters(pid);
  std::printf("startup_cpu_s=%.6f\n", atPaint.cpuSeconds);
  std::printf("hwm_at_paint_kb=%ld\n", PeakRss(pid));
  if (!opt.smaps.empty()) {
    std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream to(opt.smaps);
    to << from.rdbuf();
  }

  if (opt.idle > 0) {
    auto pause = [&](double seconds) {
      // A measurement interval, not a wait for anything: the program is left alone.
      const double end = Now() + seconds;
      for (double left; (left = end - Now()) > 0;) {
        pollfd fd{pidfd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left * 1000) + 1) > 0) {
          fail("the program exited while idle");
        }
      }
    };
    if (!opt.beforeIdle.empty()) {
      const int wide = std::max(1, coverage.width / 2);
      if (opt.awaitRedraw) {
        // What the program draws after its first paint (as the window manager gives it the
        // focus) is not what the command makes it draw: the command waits until the program
        // has drawn nothing wide for half a second.
        const double end = Now() + opt.timeout;
        while (NextWideDrawing(x, client, wide, pidfd, std::min(end, Now() + 0.5), fail)) {
          if (Now() >= end) fail("the program never stopped drawing");
        }
      }
      const double tb = Now();
      const double ended = BeforeIdle(opt, client, pidfd, fail);
      std::printf("before_idle_s=%.6f\n", Now() - tb);
      if (opt.awaitRedraw) {
        const std::optional<double> drawn =
            NextWideDrawing(x, client, wide, pidfd, ended + opt.timeout, fail);
        if (!drawn) fail("timed out waiting for the window to be drawn again");
        std::printf("redrawn_s=%.6f\n", *drawn - ended);
      }
    }
    pause(opt.idleWarmup);
    const TaskCounters a = ReadCounters(pid);
    const double ta = Now();
    pause(opt.idle);
    const TaskCounters b = ReadCounters(pid);
    const double tb = Now();
    std::printf("idle_wall_s=%.6f\nidle_cpu_s=%.6f\nidle_ticks=%ld\nidle_voluntary=%ld\n"
                "idle_involuntary=%ld\nthreads=%d\n",
                tb - ta, b.cpuSeconds - a.cpuSeconds, b.ticks - a.ticks, b.voluntary - a.voluntary,
                b.involuntary - a.involuntary, b.threads);
  }

  std::printf("hwm_before_close_kb=%ld\nrss_before_close_kb=%ld\n", PeakRss(pid),
              StatusKb(pid, "VmRSS:"));
  if (!opt.watchFile.empty()) {
    std::printf("file_written_before_close=%d\n", fileStamp() != stampBefore ? 1 : 0);
  }

  if (opt.close || opt.terminate) {
    const double tc = Now();
    if (opt.close) {
      x.RequestClose(client);
    } else {
      kill(pid, SIGTERM);
    }
    pollfd fd{pidfd, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(opt.timeout * 1000)) <= 0) fail("timed out waiting for exit");
    const double te = Now();
    reap();
    std::printf("close_s=%.6f\n", te - tc);
  } else {
    kill(pid, SIGKILL);
    reap();
  }
  std::printf("maxrss_kb=%ld\n", usage.ru_maxrss);
  std::printf("exit_status=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
