// One overlay thread's work: the movies it takes from its mailbox, one after
// another in one window, each at its own frame rate, until one ends with nothing
// after it or the overlay is closed.
// Who owns whom: the thread owns the window class registration and the window; for
// each movie, its frame clock and its frame worker (which takes the movie). It
// shares the mailbox with the controller, which started it.
#pragma once

namespace wren {

class Mailbox;

// The overlay thread's body. When it returns the mailbox is shut: it takes no more
// movies.
void RunSession(Mailbox& mailbox) noexcept;

}  // namespace wren
