/*
 * Wraps registry keys and event connections. Creating and writing throw com::Error, while opening
 * and reading report a missing key or value as an empty RegKey or false, so that callers can
 * probe. DeleteKeyTree treats a key that is already gone as deleted. AdviseCookie::Advise connects
 * a sink to a source's connection point.
 */
#include "com/handles.h"

namespace com {

RegKey RegKey::Create(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                            nullptr, &key, nullptr);
  // On failure `key` may hold anything; it is not held, so it is never closed.
  if (rc != ERROR_SUCCESS) throw Error(HRESULT_FROM_WIN32(rc), L"Cannot create registry key " + path);
  return RegKey(key);
}

RegKey RegKey::Open(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return RegKey();
  return RegKey(key);
}

void RegKey::SetString(const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and counts the terminator, as REG_SZ requires: "abc" is written as 8
  // bytes.
  LONG rc = RegSetValueExW(h_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) throw Error(HRESULT_FROM_WIN32(rc), L"Cannot write registry value");
}

void RegKey::SetDword(const wchar_t* name, DWORD value) {
  LONG rc = RegSetValueExW(h_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (rc != ERROR_SUCCESS) throw Error(HRESULT_FROM_WIN32(rc), L"Cannot write registry value");
}

bool RegKey::GetString(const wchar_t* name, std::wstring& out) const {
  if (!h_) return false;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(h_.get(), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  // Other types and data above 64 KB are refused before any buffer is allocated. A REG_EXPAND_SZ
  // value comes back with its variables unexpanded.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes > 64 * 1024) return false;
  // The extra character leaves room for an odd byte count: 7 bytes give 4 characters, 8 bytes. A
  // value that outgrows the buffer between the two queries fails the second one and reads as
  // absent.
  std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD got = DWORD(buf.size() * sizeof(wchar_t));
  if (RegQueryValueExW(h_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&buf[0]), &got) != ERROR_SUCCESS)
    return false;
  buf.resize(got / sizeof(wchar_t));  // registry strings need not be terminated
  while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
  // The caller's string changes only when the read succeeds.
  out = buf;
  return true;
}

bool RegKey::GetDword(const wchar_t* name, DWORD& out) const {
  if (!h_) return false;
  DWORD type = 0, value = 0, bytes = sizeof value;
  // A value longer than four bytes fails here with ERROR_MORE_DATA; a shorter one gets through and
  // is caught by the size check below.
  if (RegQueryValueExW(h_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS)
    return false;
  if (type != REG_DWORD || bytes != sizeof value) return false;
  out = value;
  return true;
}

void DeleteKeyTree(HKEY root, const std::wstring& path) {
  LONG rc = RegDeleteTreeW(root, path.c_str());
  // Missing keys count as success at both steps, so unregistering twice does no harm. Any other
  // code reaches the throw.
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) {
    rc = RegDeleteKeyW(root, path.c_str());  // RegDeleteTree leaves the key itself
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return;
  }
  throw Error(HRESULT_FROM_WIN32(rc), L"Cannot delete registry key " + path);
}

void DeleteKeyIfEmpty(HKEY root, const std::wstring& path) {
  RegKey k = RegKey::Open(root, path);
  if (!k) return;
  DWORD subkeys = 0, values = 0;
  if (RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  // A key that holds only values is kept too. The result is ignored: a key that cannot be deleted
  // simply stays.
  if (subkeys == 0 && values == 0) RegDeleteKeyW(root, path.c_str());
}

AdviseCookie AdviseCookie::Advise(IUnknown* source, REFIID iid, IUnknown* sink) {
  if (!source) throw Error(E_POINTER, L"No event source");
  Ptr<IConnectionPointContainer> container;
  Check(source->QueryInterface(IID_IConnectionPointContainer, container.put_void()),
        L"The object raises no events");
  AdviseCookie c;
  // The connection point is kept beside the cookie, because a cookie means something only to the
  // point that issued it.
  Check(container->FindConnectionPoint(iid, c.cp_.put()), L"The object does not raise these events");
  Check(c.cp_->Advise(sink, &c.cookie_), L"Cannot connect to the object's events");
  return c;
}

}  // namespace com
