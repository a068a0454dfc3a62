// What the two commands share: how their steps run, and their closing message.
#pragma once

#include <windows.h>

#include <utility>

#include "com/error.h"

namespace embedding {

// Runs a command's steps one after another. Unguarded, a failing step's error ends
// the command; guarded (the GIF command's menu entry), a step that fails with an
// error of the host, a control or the platform is skipped without a word and the
// next one runs. Errors of the add-in itself (out of memory) end the command in
// either case.
class Steps {
 public:
  explicit Steps(bool skip_failures) : skip_(skip_failures) {}

  template <typename Step>
  void operator()(Step&& step) const {
    if (!skip_) return std::forward<Step>(step)();
    try {
      std::forward<Step>(step)();
    } catch (const com::Error&) {
    }
  }

 private:
  bool skip_;
};

// A modal message box over the host's active window; the answer is not read.
inline void ShowMessage(const wchar_t* prompt, const wchar_t* title, unsigned style) {
  MessageBoxW(GetActiveWindow(), prompt, title, style);
}

}  // namespace embedding
