// Recording stand-ins for the animation player "Reelix.CoReelix" and for the
// script runtime's "Scripting.FileSystemObject": they play nothing, write every
// call with its arguments into one journal, fill ReadSWFHeader's outputs with
// scripted numbers, and can refuse creation or any call. Tests load this DLL
// themselves, so COM's instance and theirs are the same module and share the journal.
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <string>
#include <vector>

#include "com/module.h"
#include "com/server.h"
#include "testhost/host.h"

namespace {

struct PlanFault {
  std::wstring member;
  int occurrence;
  HRESULT hr;
  int seen = 0;
};

struct State {
  std::vector<std::wstring> journal;
  std::vector<PlanFault> faults;
  long width = 11000, height = 8000;  // twips
  HRESULT fail_create = S_OK;
  std::atomic<long> live{0};
  long created = 0;
  // The file-system double.
  HRESULT fs_fail_create = S_OK;
  bool fs_answer_empty = false;  // FileExists answers Empty instead of the truth
  std::atomic<long> fs_live{0};
};

State& state() {
  static State s;
  return s;
}

const PlanFault* Due(const std::wstring& member) {
  for (PlanFault& f : state().faults) {
    if (CompareStringOrdinal(f.member.c_str(), -1, member.c_str(), -1, TRUE) != CSTR_EQUAL) continue;
    ++f.seen;
    if (f.occurrence == 0 || f.seen == f.occurrence) return &f;
  }
  return nullptr;
}

enum : DISPID { kCloseFlash = 1, kPlayFlash = 2, kReadSWFHeader = 3, kFileExists = 10 };

constexpr CLSID kPlayerClsid = {0xC0DE5E11, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB, 0x01}};
constexpr CLSID kFileSystemClsid = {0xC0DE5E11, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB, 0x02}};

std::wstring ArgText(const VARIANT* v) { return v ? testhost::VariantText(*v) : L"Missing"; }

// IUnknown and IDispatch for a recorded class: each call is journaled with its
// arguments, then a planned fault or the member's handler follows.
class Recorded : public IDispatch {
 public:
  Recorded(const com::DispatchTable& table, std::atomic<long>& live, const wchar_t* source)
      : table_(table), live_(live), source_(source) {
    ++live_;
  }
  virtual ~Recorded() { --live_; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    long n = --refs_;
    if (n == 0) delete this;
    return ULONG(n < 0 ? 0 : n);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return n ? S_OK : E_POINTER;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** t) override {
    if (t) *t = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return table_.GetIDsOfNames(names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* arg_err) override {
    com::CallArgs a;
    const com::Member* m = nullptr;
    HRESULT hr = table_.Resolve(id, flags, params, a, arg_err, &m);
    if (FAILED(hr)) return hr;
    HRESULT direct = S_OK;
    HRESULT fw = com::InvokeFirewall(source_, excep, arg_err, [&] {
      std::wstring entry = std::wstring(m->name) + L"(";
      for (size_t i = 0; i < a.size(); ++i) entry += (i ? L", " : L"") + ArgText(a[i]);
      entry += L")";
      if (lcid != 1033) entry += L" lcid " + std::to_wstring(lcid);
      state().journal.push_back(entry);
      if (const PlanFault* f = Due(m->name)) {
        if (f->hr == DISP_E_EXCEPTION) throw com::Error(E_FAIL, std::wstring(source_) + L" failed in " + m->name);
        direct = f->hr;
        return;
      }
      com::Variant out;
      com::Invocation call(*m, flags, a, out.ptr());
      com::RunHandler(this, call);
      if (result) *result = out.detach();
    });
    return FAILED(direct) ? direct : fw;
  }

  // The handler of a member whose call is only journaled.
  void JournalOnly(com::Invocation&) {}

 private:
  const com::DispatchTable& table_;
  std::atomic<long>& live_;
  const wchar_t* source_;
  std::atomic<long> refs_{1};
  com::ModuleLock lock_;
};

class Player final : public Recorded {
 public:
  Player() : Recorded(Table(), state().live, L"Reelix.CoReelix") { ++state().created; }

 private:
  static const com::DispatchTable& Table() {
    static const com::DispatchTable t({
        {L"CloseFlash", kCloseFlash, DISPATCH_METHOD, {}, 0, com::Method<&Recorded::JournalOnly>},
        {L"PlayFlash", kPlayFlash, DISPATCH_METHOD, {L"n", L"path"}, 2, com::Method<&Recorded::JournalOnly>},
        {L"ReadSWFHeader", kReadSWFHeader, DISPATCH_METHOD, {L"path", L"width", L"height"}, 3,
         com::Method<&Player::ReadHeader, Recorded>},
    });
    return t;
  }

  // Fills the by-reference outputs, as the real player does; the path stays as it is.
  void ReadHeader(com::Invocation& call) {
    const com::CallArgs& a = call.args();
    if (a[0]->vt != (VT_BYREF | VT_BSTR)) throw com::ArgError(DISP_E_TYPEMISMATCH, 2);
    for (size_t i = 1; i <= 2; ++i) {
      VARIANT* out = a[i];
      if (out->vt != (VT_BYREF | VT_VARIANT) || !out->pvarVal) throw com::ArgError(DISP_E_TYPEMISMATCH, UINT(2 - i));
      VariantClear(out->pvarVal);
      out->pvarVal->vt = VT_I4;
      out->pvarVal->lVal = i == 1 ? state().width : state().height;
    }
  }
};

// Stands in for "Scripting.FileSystemObject": FileExists tells the truth (or
// answers Empty when asked to), and is journaled with the player's calls.
class FileSystem final : public Recorded {
 public:
  FileSystem() : Recorded(Table(), state().fs_live, L"Scripting.FileSystemObject") {}

 private:
  static const com::DispatchTable& Table() {
    static const com::DispatchTable t(
        {{L"FileExists", kFileExists, DISPATCH_METHOD, {L"FileSpec"}, 1, com::Method<&FileSystem::FileExists, Recorded>}});
    return t;
  }

  void FileExists(com::Invocation& call) {
    if (state().fs_answer_empty) return;
    std::wstring path = call.args().String(0);
    DWORD attributes = GetFileAttributesW(path.c_str());
    call.Return(com::Variant::Bool(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)));
  }
};

// Creation refused as a test planned it, with its code.
void RefuseIfPlanned(HRESULT planned) {
  if (FAILED(planned)) throw com::Error(planned, L"Creation refused as planned");
}

com::Ptr<IUnknown> NewPlayer() {
  RefuseIfPlanned(state().fail_create);
  return com::Ptr<IUnknown>::attach(new Player);
}

com::Ptr<IUnknown> NewFileSystem() {
  RefuseIfPlanned(state().fs_fail_create);
  return com::Ptr<IUnknown>::attach(new FileSystem);
}

// The two classes; the module does not register itself: a test registers the class
// it wants under the ProgID it stands in for (testhost::ClassRegistration).
const com::ServedClass kClasses[] = {
    {kPlayerClsid, L"Reelix.CoReelix", L"Recording player", L"Apartment", &NewPlayer},
    {kFileSystemClsid, L"Scripting.FileSystemObject", L"Recording file system", L"Apartment", &NewFileSystem},
};
const com::ServerModule kModule{L"recplayer", kClasses, {}, {}, {}};  // no type library, no host keys

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) com::SetModuleInstance(instance);
  return TRUE;
}

// DllCanUnloadNow gives the true answer: the journal outlives a COM unload because
// the test that reads it (testhost::RecordingPlayer) holds the module loaded itself.
COM_SERVER_CLASS_EXPORTS(kModule)

extern "C" {

void RecPlayer_Reset() {
  State& s = state();
  s.journal.clear();
  s.faults.clear();
  s.width = 11000;
  s.height = 8000;
  s.fail_create = S_OK;
  s.created = 0;
  s.fs_fail_create = S_OK;
  s.fs_answer_empty = false;
}

int RecPlayer_Count() { return int(state().journal.size()); }

int RecPlayer_Entry(int i, wchar_t* buf, int capacity) {
  if (i < 0 || size_t(i) >= state().journal.size() || !buf || capacity <= 0) return -1;
  const std::wstring& e = state().journal[size_t(i)];
  int n = int(e.size()) < capacity - 1 ? int(e.size()) : capacity - 1;
  e.copy(buf, size_t(n));
  buf[n] = 0;
  return n;
}

void RecPlayer_SetHeader(long width, long height) {
  state().width = width;
  state().height = height;
}

void RecPlayer_FailCreate(HRESULT hr) { state().fail_create = hr; }

void RecPlayer_FailCall(const wchar_t* member, int occurrence, HRESULT hr) {
  try {
    state().faults.push_back({member ? member : L"", occurrence, hr});
  } catch (...) {
  }
}

long RecPlayer_Live() { return state().live; }
long RecPlayer_Created() { return state().created; }

void RecPlayer_FileSystemFailCreate(HRESULT hr) { state().fs_fail_create = hr; }
void RecPlayer_FileSystemAnswerEmpty(int empty) { state().fs_answer_empty = empty != 0; }
long RecPlayer_FileSystemLive() { return state().fs_live; }

}  // extern "C"
