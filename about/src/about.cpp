#include "about/about.h"

#include "com/error.h"

namespace about {

void ShowAbout() { throw com::Error(E_NOTIMPL, L"The About window is not available yet"); }
void SendFeedbackMail() { throw com::Error(E_NOTIMPL, L"The feedback mail is not available yet"); }

}  // namespace about
