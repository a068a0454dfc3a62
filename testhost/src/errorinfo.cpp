/*
 * Takes the calling thread's pending COM error object, which GetErrorInfo clears, and returns its
 * result code and description.
 */
#include "testhost/errorinfo.h"

#include <oaidl.h>

#include "com/bstr.h"
#include "com/ptr.h"

namespace testhost {

ErrorInfo TakeErrorInfo() {
  ErrorInfo e;
  com::Ptr<IErrorInfo> info;
  e.hr = GetErrorInfo(0, info.put());
  if (e.hr != S_OK || !info) return e;
  com::Bstr text;
  if (SUCCEEDED(info->GetDescription(text.put()))) e.description = text.str();
  return e;
}

}  // namespace testhost
