// Keeps one note per data file: the first note to start on a file holds it for its run, and a
// later start on the same file asks that note to come forward instead of opening a second one.
// The claim is made on the folder of the file the note writes (the end of its chain of symbolic
// links), in the kernel, so it holds whatever the environment and goes with the process however
// it ends; a later start on another file in that folder is told which note holds it.
#pragma once

#include <QSocketNotifier>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/window/window_services.h"

namespace vokil {

class NoteClaim final {
 public:
  NoteClaim() = default;
  NoteClaim(const NoteClaim&) = delete;
  NoteClaim& operator=(const NoteClaim&) = delete;
  ~NoteClaim();

  // Claims `notePath` (the data file itself, links already followed) for this process.
  // HeldForThisFile when a running note holds that very file: it has then been asked to come
  // forward, if it is this user's. FolderHeldForAnotherFile when a running note holds the
  // folder for another file in it: `holder` then names that note's file and process where
  // they can be learned. Unavailable where no claim can be had (a folder that cannot be
  // opened, no locks and no channel). `comeForward` runs on this thread each time a later start
  // of this user asks this note to.
  ClaimResult Claim(const std::filesystem::path& notePath, std::function<void()> comeForward,
                    ClaimHolder& holder);

 private:
  // Listens under the abstract socket name `name` into `listener`, running `ready` on this
  // thread whenever calls wait. Returns 0, or the errno of the failure (EADDRINUSE: another
  // process holds the name).
  int Listen(const std::string& name, int& listener, std::unique_ptr<QSocketNotifier>& notifier,
             void (NoteClaim::*ready)());
  void TakeCalls();    // later starts of this file, asking this note to come forward
  void AnswerCalls();  // later starts in this folder, asking which file this note holds

  int folder_ = -1;    // the data file's folder, locked for the run
  int listener_ = -1;  // where later starts ask this note to come forward
  std::unique_ptr<QSocketNotifier> notifier_;
  int answerer_ = -1;  // where later starts on the folder ask which file this note holds
  std::unique_ptr<QSocketNotifier> answerNotifier_;
  std::string answer_;  // the data file's path, as this note tells it
  std::function<void()> comeForward_;
};

}  // namespace vokil
