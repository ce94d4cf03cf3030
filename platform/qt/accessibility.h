// What a screen reader finds in the note on Qt: the window as a frame named by its title (a
// plain QWidget would be an unnamed filler), the text area by its name (set where it is made),
// and each notice as a notification, announced when it shows.
#pragma once

namespace vokil {

// Installs the interfaces of the note's own widgets; before the first of them is made.
void InstallAccessibility();

}  // namespace vokil
