#include "about/about.h"

#include "core/commands.h"
#include "core/wide.h"
#include "launch.h"
#include "wren_client/effects.h"
#include "window.h"

namespace about {
namespace {
constexpr int kAboutEffect = 7;  // the effect the window opens over
}  // namespace

void ShowAbout() {
  // Effect 7's movie first; when it is missing nothing plays and nothing is said.
  if (const char16_t* movie = core::EffectFile(kAboutEffect)) wren_client::PlayEffectFile(core::Wide(movie));
  ShowWindowNow();
}

void SendFeedbackMail() { SendMail(Mail::Method, nullptr); }

void CloseAbout() noexcept { DestroyWindowNow(); }

}  // namespace about
