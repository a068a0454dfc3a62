// The About command, its window and the feedback mail.
#pragma once

namespace about {

// The About command: plays effect 7's movie in the overlay (nothing when "G.dll"
// is missing), then shows the About window, creating it when it is not open.
// Throws com::Error when the player or the window fails; then no window is shown.
void ShowAbout();

// The public method 发邮件: composes the feedback mail and hands it to the shell, or
// shows its warning. Never fails.
void SendFeedbackMail();

// Closes the About window, if it is open, without touching the overlay: the host
// disconnects the add-in or shuts down.
void CloseAbout() noexcept;

}  // namespace about
