// The COM support layer: holders, calls by name against a table-driven server
// object, the firewall's translation of failures, and registration from tables.
#include <windows.h>

#include <vector>

#include "com/bstr.h"
#include "com/call.h"
#include "com/handles.h"
#include "com/ptr.h"
#include "com/registration.h"
#include "com/server.h"
#include "com/variant.h"
#include "com/win_handles.h"
#include "testkit.h"

namespace {

// A small automation object: Add(a, [b]), Name (get/put), Fail(), Out(ByRef v).
class Calc : public IDispatch {
 public:
  long refs = 1;
  std::wstring name = L"calc";

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
    return table().GetIDsOfNames(names, n, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* arg_err) override {
    com::CallArgs args;
    HRESULT hr = table().Resolve(id, flags, params, args, arg_err, nullptr);
    if (FAILED(hr)) return hr;
    return com::InvokeFirewall(L"Calc", excep, arg_err, [&] {
      switch (id) {
        case 1: {
          long sum = args.Long(0) + (args.has(1) ? args.Long(1) : 100);
          if (result) *result = com::Variant::I4(sum).detach();
          break;
        }
        case 2:
          if (flags & DISPATCH_PROPERTYPUT) {
            com::Variant v(*args.value());
            name = v.AsString();
          } else if (result) {
            *result = com::Variant::Str(name).detach();
          }
          break;
        case 3: throw com::Error(E_ACCESSDENIED, L"Fail was called");
        case 4: {
          VARIANT* out = args[0];
          if (out->vt == (VT_BYREF | VT_VARIANT)) {
            VariantClear(out->pvarVal);
            out->pvarVal->vt = VT_I4;
            out->pvarVal->lVal = 42;
          }
          break;
        }
      }
    });
  }

  static const com::DispatchTable& table() {
    static const com::DispatchTable t({
        {L"Add", 1, DISPATCH_METHOD, {L"a", L"b"}, 1},
        {L"Name", 2, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0},
        {L"Fail", 3, DISPATCH_METHOD, {}, 0},
        {L"特效一s", 4, DISPATCH_METHOD, {L"v"}, 1},
    });
    return t;
  }
};

TESTKIT_ON_START([] { CoInitialize(nullptr); });

TEST_CASE("Ptr holds exactly one reference and releases it once") {
  Calc c;
  {
    com::Ptr<IDispatch> p(&c);
    CHECK_EQ(c.refs, 2);
    com::Ptr<IDispatch> q = p;
    CHECK_EQ(c.refs, 3);
    com::Ptr<IDispatch> r = std::move(q);
    CHECK_EQ(c.refs, 3);
    CHECK(!q);
    IDispatch* raw = nullptr;
    p.copy_to(&raw);
    CHECK_EQ(c.refs, 4);
    com::Ptr<IDispatch>::attach(raw);  // temporary: adopts and releases
    CHECK_EQ(c.refs, 3);
  }
  CHECK_EQ(c.refs, 1);
}

// The handles a Unique under test closed, in order (0 is "no handle").
std::vector<int> g_closed;
void RecordClose(int h) { g_closed.push_back(h); }
using Counted = com::Unique<int, RecordClose>;

TEST_CASE("Unique closes each handle exactly once, whichever way it lets go") {
  g_closed.clear();
  {
    Counted a(1);
    Counted b = std::move(a);  // moved: only b closes 1
    CHECK(!a);
    CHECK_EQ(b.get(), 1);
    b.reset(2);  // closes 1, holds 2
    Counted c(3);
    c = std::move(b);  // closes 3, holds 2
    Counted d(4);
    CHECK_EQ(d.release(), 4);  // never closed
    Counted none;
    none.reset();
  }  // closes 2
  CHECK(g_closed == std::vector<int>({1, 3, 2}));

  // A file or search that failed to open is held as nothing, so nothing is closed.
  CHECK(!com::OpenedFile(INVALID_HANDLE_VALUE));
  CHECK(!com::FoundFirst(INVALID_HANDLE_VALUE));
}

TEST_CASE("calls by name: positional, named, omitted and case-insensitive") {
  Calc c;
  CHECK_EQ(com::Call(&c, L"Add", {com::Variant::I4(2), com::Variant::I4(3)}).AsLong(), 5L);
  CHECK_EQ(com::Call(&c, L"add", {com::Variant::I4(2)}).AsLong(), 102L);
  CHECK_EQ(com::Call(&c, L"ADD", {com::Variant::I4(1), com::Variant::Missing()}).AsLong(), 101L);
  CHECK_EQ(com::Call(&c, L"Add", {com::Arg(L"B", com::Variant::I4(7)), com::Arg(L"a", com::Variant::I4(1))}).AsLong(),
           8L);
  com::Put(&c, L"Name", com::Variant::Str(L"新名字"));
  CHECK(c.name == L"新名字");
  CHECK(com::Get(&c, L"name").AsString() == L"新名字");
  VARIANT out;
  VariantInit(&out);
  com::Call(&c, L"特效一s", {com::Variant::ByRef(&out)});
  CHECK_EQ(int(out.vt), int(VT_I4));
  CHECK_EQ(out.lVal, 42L);
  CHECK_EQ(c.refs, 1);
}

TEST_CASE("wrong calls give the standard dispatch errors") {
  Calc c;
  struct Case {
    const wchar_t* member;
    std::vector<com::Arg> args;
    HRESULT expected;
  };
  std::vector<Case> cases;
  cases.push_back({L"Nope", {}, DISP_E_UNKNOWNNAME});
  cases.push_back({L"Add", {}, DISP_E_PARAMNOTOPTIONAL});
  cases.push_back({L"Add", {com::Variant::I4(1), com::Variant::I4(2), com::Variant::I4(3)}, DISP_E_BADPARAMCOUNT});
  cases.push_back({L"Add", {com::Arg(L"zz", com::Variant::I4(1))}, DISP_E_UNKNOWNNAME});
  cases.push_back({L"Add", {com::Variant::Str(L"not a number")}, DISP_E_TYPEMISMATCH});
  cases.push_back({L"Fail", {com::Variant::I4(1)}, DISP_E_BADPARAMCOUNT});
  for (Case& k : cases) {
    HRESULT got = S_OK;
    try {
      com::Call(&c, k.member, std::move(k.args));
    } catch (const com::Error& e) {
      got = e.hr();
    }
    CHECK_EQ(got, k.expected);
  }
}

TEST_CASE("a failing member comes back with its EXCEPINFO description") {
  Calc c;
  try {
    com::Call(&c, L"Fail");
    CHECK(false);
  } catch (const com::Error& e) {
    CHECK_EQ(e.hr(), E_ACCESSDENIED);
    CHECK(e.description() == L"Fail was called");
    CHECK(e.source() == L"Calc");
  }
}

TEST_CASE("firewall turns every exception into an HRESULT") {
  CHECK_EQ(com::Firewall(L"t", [] { throw com::Error(E_INVALIDARG, L"bad"); }), E_INVALIDARG);
  CHECK_EQ(com::Firewall(L"t", [] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  CHECK_EQ(com::Firewall(L"t", [] { throw 42; }), E_UNEXPECTED);
  CHECK_EQ(com::Firewall(L"t", [] {}), S_OK);
  EXCEPINFO ei{};
  CHECK_EQ(com::InvokeFirewall(L"src", &ei, nullptr, [] { throw com::Error(E_FAIL, L"描述"); }), DISP_E_EXCEPTION);
  CHECK_EQ(ei.scode, E_FAIL);
  CHECK(std::wstring(ei.bstrDescription) == L"描述");
  SysFreeString(ei.bstrDescription);
  SysFreeString(ei.bstrSource);
  // Out of memory says so, not "Unexpected failure".
  CHECK_EQ(com::InvokeFirewall(L"src", &ei, nullptr, [] { throw std::bad_alloc(); }), DISP_E_EXCEPTION);
  CHECK_EQ(ei.scode, E_OUTOFMEMORY);
  CHECK(std::wstring(ei.bstrDescription).find(L"Out of memory") == 0);
  SysFreeString(ei.bstrDescription);
  SysFreeString(ei.bstrSource);
}

TEST_CASE("registration writes its keys per user and removes exactly them") {
  const GUID clsid = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
  const GUID iid = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};
  const GUID lib = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03}};
  com::ServerEntry s{{{clsid, L"Test class", L"ComTest.Thing", L"Apartment"}},
                     {{iid, L"_Thing"}},
                     {lib, 1, 0, 1033, L"Test library"}};
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring clsid_key = classes + L"CLSID\\" + com::GuidString(clsid);
  com::RegisterServer(com::Scope::User, s);
  std::wstring v;
  CHECK(com::RegKey::Open(HKEY_CURRENT_USER, clsid_key + L"\\InprocServer32").GetString(L"ThreadingModel", v));
  CHECK(v == L"Apartment");
  CHECK(com::RegKey::Open(HKEY_CURRENT_USER, classes + L"ComTest.Thing\\CLSID").GetString(nullptr, v));
  CHECK(v == com::GuidString(clsid));
  CHECK(com::RegKey::Open(HKEY_CURRENT_USER, classes + L"TypeLib\\" + com::GuidString(lib) + L"\\1.0\\409\\win32"));
  CHECK(!com::RegKey::Open(HKEY_LOCAL_MACHINE, clsid_key));
  com::UnregisterServer(com::Scope::User, s);
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, clsid_key));
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, classes + L"ComTest.Thing"));
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, classes + L"TypeLib\\" + com::GuidString(lib)));
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, classes + L"Interface\\" + com::GuidString(iid)));
  com::UnregisterServer(com::Scope::User, s);  // already gone: still fine
}

}  // namespace
