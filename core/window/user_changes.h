// What counts as the user's own change of the note, which the autosave waits to settle: from
// the window's first show on, an edit of the text, a font size gesture, or a move or resize of
// the normal window; never what the program does itself (the text it puts in, the frame it
// places), and nothing before the first show, when the start is still setting the note up.
#pragma once

namespace vokil {

class UserChanges final {
 public:
  // The window has been shown: from now on changes can be the user's.
  void Shown() { shown_ = true; }

  // While one lives, the program itself is changing the note: what it sets off is not counted.
  class Own final {
   public:
    explicit Own(UserChanges& changes) : changes_(changes) { ++changes_.own_; }
    Own(const Own&) = delete;
    Own& operator=(const Own&) = delete;
    ~Own() { --changes_.own_; }

   private:
    UserChanges& changes_;
  };

  // The text, the font size or the normal frame changed just now: whether that was the user.
  [[nodiscard]] bool Counts() const { return shown_ && own_ == 0; }

 private:
  bool shown_ = false;
  int own_ = 0;  // the program's own changes in progress
};

}  // namespace vokil
