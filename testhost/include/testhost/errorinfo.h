// The thread's error info as a test reads it after a failed call: what a vtable
// call leaves there instead of an EXCEPINFO.
#pragma once

#include <windows.h>

#include <string>

namespace testhost {

struct ErrorInfo {
  HRESULT hr = S_FALSE;      // GetErrorInfo's answer: S_FALSE when the thread has none
  std::wstring description;  // empty when there is none
};

// Takes the thread's error info (reading it clears it).
ErrorInfo TakeErrorInfo();

}  // namespace testhost
