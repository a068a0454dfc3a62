// The About window and the feedback mail.
#pragma once

namespace about {

// Both throw com::Error; until they are built, with "not available yet".
void ShowAbout();
void SendFeedbackMail();

}  // namespace about
