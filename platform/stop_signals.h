// Turns SIGTERM, SIGHUP and SIGINT into a call on the user-interface thread, so that a note
// stopped by a signal saves as a close does. The handler only notes the signal.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vokil {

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
