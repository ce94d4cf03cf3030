// Turns the signals that end a process by default without it being at fault (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPWR) into a call on the
// user-interface thread, so that a note stopped by one saves as a close does. The handler only
// notes the signal.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vokil {

// Ignores SIGPIPE and SIGXFSZ for the rest of the run: a write to a pipe whose reader is gone,
// or past the file-size limit, then fails with EPIPE or EFBIG instead of ending the note. Call it
// before anything is written.
void IgnoreWriteSignals();

class StopSignals final {
 public:
  // `onStop` runs on the thread that created this object, once per signal received.
  explicit StopSignals(std::function<void()> onStop);
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

 private:
  std::function<void()> onStop_;
  int readEnd_ = -1;  // of the socket pair whose other end the signal handler writes to
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vokil
