// Records a module's message boxes: points the module's import of user32!MessageBoxW
// at a recorder that notes each box and answers with a chosen button, and puts the
// original entry back when the last recorder of that module goes away. Recorders of
// the same module share one record; one module is recorded at a time.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testhost {

struct MessageBox {
  std::wstring prompt;
  std::wstring title;
  UINT style;
  HWND owner = nullptr;  // the window it is modal to
  LONGLONG ticks = 0;    // QueryPerformanceCounter when it was shown
};

class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(HMODULE module, int answer = IDOK);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  bool patched() const { return patch_ != nullptr; }
  const std::vector<MessageBox>& boxes() const;
  void clear();
  void set_answer(int answer);

 private:
  struct Patch;
  static Patch* active_;  // the module being recorded
  static int WINAPI Record(HWND owner, LPCWSTR prompt, LPCWSTR title, UINT style);
  Patch* patch_ = nullptr;
};

// The import address table entry of `module` for `dll`!`function`, or null.
void** FindImport(HMODULE module, const char* dll, const char* function);

}  // namespace testhost
