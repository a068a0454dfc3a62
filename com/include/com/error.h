// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// The error type of the COM layer: an HRESULT with a description and a source, as
// automation clients see them in EXCEPINFO or IErrorInfo.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace com {

class Error : public std::exception {
 public:
  Error(HRESULT hr, std::wstring description, std::wstring source = L"")
      : hr_(hr), description_(std::move(description)), source_(std::move(source)) {}
  HRESULT hr() const { return hr_; }
  const std::wstring& description() const { return description_; }
  const std::wstring& source() const { return source_; }
  const char* what() const noexcept override { return "COM error"; }

 private:
  HRESULT hr_;
  std::wstring description_;
  std::wstring source_;
};

// Throws com::Error when `hr` is a failure. `what` names the step for the description.
void Check(HRESULT hr, const wchar_t* what);

// The system's text for an HRESULT, or "Error 0x8000FFFF" when it has none.
std::wstring DescribeHResult(HRESULT hr);

// UTF-8 <-> UTF-16 for the portable core's strings.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace com
