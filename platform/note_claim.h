// Keeps one note per data file: the first note to start on a file holds it for its run, and a
// later start on the same file asks that note to come forward instead of opening a second one.
#pragma once

#include <QLockFile>
#include <QSocketNotifier>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

namespace vokil {

class NoteClaim final {
 public:
  NoteClaim() = default;
  NoteClaim(const NoteClaim&) = delete;
  NoteClaim& operator=(const NoteClaim&) = delete;
  ~NoteClaim();

  // Claims `notePath` for this process. Returns false when a running note holds it; that note
  // has then been asked to come forward. `comeForward` runs on this thread each time a later
  // start asks this one to.
  bool Claim(const std::filesystem::path& notePath, std::function<void()> comeForward);

 private:
  void Listen(const QByteArray& socketPath);
  void TakeCalls();

  std::unique_ptr<QLockFile> lock_;
  int listener_ = -1;
  QByteArray socketPath_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> comeForward_;
};

}  // namespace vokil
