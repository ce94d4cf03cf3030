#include "platform/qt/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vokil {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPWR};

// The pair's write end, for the signal handler, which can reach nothing else. -1 while no
// StopSignals exists.
int g_signalWriteEnd = -1;

void NoteSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (g_signalWriteEnd >= 0) [[maybe_unused]]
    auto written = write(g_signalWriteEnd, &byte, 1);
  errno = saved;
}

}  // namespace

void IgnoreWriteSignals() {
  // A file-size limit must fail the save, which keeps the note open, rather than end the note;
  // and a standard error whose reader is gone must not end the note at its next message.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    std::perror("vokil: signals will not save the note");
    return;
  }
  readEnd_ = ends[0];
  g_signalWriteEnd = ends[1];
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    while (read(readEnd_, bytes, sizeof bytes) > 0) {
    }
    onStop_();
  });
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

StopSignals::~StopSignals() {
  if (!notifier_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
  notifier_.reset();
  close(readEnd_);
  close(g_signalWriteEnd);
  g_signalWriteEnd = -1;
}

}  // namespace vokil
