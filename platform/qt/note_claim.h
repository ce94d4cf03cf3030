// Keeps one note per data file: the first note to start on a file holds it for its run, and a
// later start on the same file asks that note to come forward instead of opening a second one.
// The claim is made on the file the note writes (the end of its chain of symbolic links), in
// the kernel, so it holds whatever the environment and goes with the process however it ends.
#pragma once

#include <QSocketNotifier>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vokil {

class NoteClaim final {
 public:
  NoteClaim() = default;
  NoteClaim(const NoteClaim&) = delete;
  NoteClaim& operator=(const NoteClaim&) = delete;
  ~NoteClaim();

  // Claims `notePath` (the data file itself, links already followed) for this process. Returns false when a running note holds it; that note
  // has then been asked to come forward, if it is this user's. Returns true, with no claim,
  // where no claim can be had (a folder that cannot be opened). `comeForward` runs on this
  // thread each time a later start of this user asks this note to.
  bool Claim(const std::filesystem::path& notePath, std::function<void()> comeForward);

 private:
  // Listens for later starts under the abstract socket name `name`. Returns 0, or the errno of
  // the failure (EADDRINUSE: another process holds the name).
  int Listen(const std::string& name);
  void TakeCalls();

  int folder_ = -1;    // the data file's folder, locked for the run
  int listener_ = -1;  // where later starts ask this note to come forward
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> comeForward_;
};

}  // namespace vokil
