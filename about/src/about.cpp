#include "about/about.h"

#include "launch.h"
#include "playback/effects.h"
#include "window.h"

namespace about {

void ShowAbout() {
  // Effect 7's movie first; when it is missing nothing plays and nothing is said.
  playback::PlayEffectFile(L"G.dll");
  ShowWindowNow();
}

void SendFeedbackMail() { SendMail(Mail::Method, nullptr); }

void CloseAbout() noexcept { DestroyWindowNow(); }

}  // namespace about
