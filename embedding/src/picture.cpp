#include <olectl.h>

#include <cstddef>
#include <cstring>

#include "com/error.h"
#include "com/ptr.h"
#include "embedding/embedding.h"

namespace embedding {
namespace {

// GetObjectA fills a BITMAP: on 32-bit Windows 24 bytes, whose second and third
// 32-bit fields are the width and the height.
#ifndef _WIN64
static_assert(sizeof(BITMAP) == 24 && offsetof(BITMAP, bmWidth) == 4 && offsetof(BITMAP, bmHeight) == 8,
              "the 32-bit BITMAP layout");
#endif

int32_t Field(const unsigned char* buffer, size_t offset) {
  int32_t v;
  std::memcpy(&v, buffer + offset, sizeof v);
  return v;
}

}  // namespace

PictureSize GetPictureSize(const std::wstring& path) {
  unsigned char buffer[sizeof(BITMAP)] = {};
  com::Ptr<IPicture> picture;
  HRESULT hr =
      OleLoadPicturePath(const_cast<LPOLESTR>(path.c_str()), nullptr, 0, 0, IID_IPicture, picture.put_void());
  if (SUCCEEDED(hr) && !picture) hr = E_FAIL;
  if (FAILED(hr))
    throw com::Error(hr, L"Cannot load the picture \"" + path + L"\": " + com::DescribeHResult(hr));
  OLE_HANDLE handle = 0;
  com::Check(picture->get_Handle(&handle), L"The picture's handle");
  // The result is not looked at: a handle that is not a bitmap fills nothing, and
  // the size stays 0 by 0.
  GetObjectA(reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(handle)), int(sizeof buffer), buffer);
  return {Field(buffer, offsetof(BITMAP, bmWidth)), Field(buffer, offsetof(BITMAP, bmHeight))};
}

}  // namespace embedding
