// The COM support layer: holders, calls by name against a table-driven server
// object, the firewall's translation of failures, registration from tables, and the
// server kit (class factories, the module's lock count, registration with host keys).
#include <windows.h>

#include <vector>

#include "com/bstr.h"
#include "com/call.h"
#include "com/dispatch.h"
#include "com/handles.h"
#include "com/module.h"
#include "com/object.h"
#include "com/ptr.h"
#include "com/registration.h"
#include "com/server.h"
#include "com/variant.h"
#include "testhost/errorinfo.h"
#include "testkit.h"

namespace {

// A small automation object: Add(a, [b]), Name (get/put), Fail(), Out(ByRef v).
class Calc : public IDispatch {
 public:
  // Starts at 1 for the test's own hold. Release does not delete, so a Calc can live on the stack
  // and its count can be read after the last Ptr is gone.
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
    return table().Invoke(this, L"Calc", id, flags, params, result, excep, arg_err);
  }

  void Add(com::Invocation& call) {
    const com::CallArgs& args = call.args();
    // The odd default of 100 for `b` makes an omitted argument visible in the sum: Add(2) gives
    // 102, Add(2, 3) gives 5.
    call.Return(com::Variant::I4(args.Long(0) + (args.has(1) ? args.Long(1) : 100)));
  }
  void Name(com::Invocation& call) {
    // One row serves both get and put, so the handler asks which kind of call it is in. The put's
    // value is not in the numbered slots but in value().
    if (call.putting()) name = com::Variant(*call.args().value()).AsString();
    else call.Return(com::Variant::Str(name));
  }
  void Fail(com::Invocation&) { throw com::Error(E_ACCESSDENIED, L"Fail was called"); }
  void Out(com::Invocation& call) {
    VARIANT* out = call.args()[0];
    if (out->vt != (VT_BYREF | VT_VARIANT)) return;
    // The caller's VARIANT may own a string or an object, which must be freed before its type tag
    // is overwritten.
    VariantClear(out->pvarVal);
    out->pvarVal->vt = VT_I4;
    out->pvarVal->lVal = 42;
  }

  // A row gives the name, id, kinds of call, parameter names, number of required parameters and
  // handler. Add names two parameters and requires one, so `b` may be left out. The static is
  // built at the first call and shared by the Calc objects.
  static const com::DispatchTable& table() {
    static const com::DispatchTable t({
        {L"Add", 1, DISPATCH_METHOD, {L"a", L"b"}, 1, com::Method<&Calc::Add>},
        {L"Name", 2, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, {}, 0, com::Method<&Calc::Name>},
        {L"Fail", 3, DISPATCH_METHOD, {}, 0, com::Method<&Calc::Fail>},
        {L"特效一s", 4, DISPATCH_METHOD, {L"v"}, 1, com::Method<&Calc::Out>},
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
    // A move passes the reference on: the count stays at 3 and the source is left empty.
    com::Ptr<IDispatch> r = std::move(q);
    CHECK_EQ(c.refs, 3);
    CHECK(!q);
    IDispatch* raw = nullptr;
    // copy_to adds a reference for the raw pointer, which is then owed a release; the attach below
    // pays it, taking 4 back to 3.
    p.copy_to(&raw);
    CHECK_EQ(c.refs, 4);
    com::Ptr<IDispatch>::attach(raw);  // temporary: adopts and releases
    CHECK_EQ(c.refs, 3);
  }
  // The end of the scope released `p` and `r`, two references, while the emptied `q` released
  // nothing: 3 - 2 = 1.
  CHECK_EQ(c.refs, 1);
}

TEST_CASE("calls by name: positional, named, omitted and case-insensitive") {
  Calc c;
  CHECK_EQ(com::Call(&c, L"Add", {com::Variant::I4(2), com::Variant::I4(3)}).AsLong(), 5L);
  CHECK_EQ(com::Call(&c, L"add", {com::Variant::I4(2)}).AsLong(), 102L);
  // A Missing argument takes up a position but leaves its slot empty in Resolve, so `b` falls back
  // to 100 and the sum is 101.
  CHECK_EQ(com::Call(&c, L"ADD", {com::Variant::I4(1), com::Variant::Missing()}).AsLong(), 101L);
  // Named arguments may come in either order and either case: b = 7 and a = 1 give 8.
  CHECK_EQ(com::Call(&c, L"Add", {com::Arg(L"B", com::Variant::I4(7)), com::Arg(L"a", com::Variant::I4(1))}).AsLong(),
           8L);
  com::Put(&c, L"Name", com::Variant::Str(L"新名字"));
  CHECK(c.name == L"新名字");
  CHECK(com::Get(&c, L"name").AsString() == L"新名字");
  VARIANT out;
  VariantInit(&out);
  // The handler writes through the reference into the local `out`, which starts empty and must
  // come back as a number. This is how a script's ByRef parameter is filled.
  com::Call(&c, L"特效一s", {com::Variant::ByRef(&out)});
  CHECK_EQ(int(out.vt), int(VT_I4));
  CHECK_EQ(out.lVal, 42L);
  // The calls above have given back whatever references they took.
  CHECK_EQ(c.refs, 1);
}

// Errors from different stages of a call must reach the caller as their own codes. An unknown
// member or parameter name fails while names are turned into ids, a wrong count fails in Resolve,
// and a value that does not convert fails inside the handler.
TEST_CASE("wrong calls give the standard dispatch errors") {
  Calc c;
  struct Case {
    const wchar_t* member;
    std::vector<com::Arg> args;
    HRESULT expected;
  };
  std::vector<Case> cases;
  cases.push_back({L"Nope", {}, DISP_E_UNKNOWNNAME});
  // Calc passes its calls straight to the table, without the TooFew check of TableInvoke, so the
  // missing `a` shows up as a required parameter that was not given.
  cases.push_back({L"Add", {}, DISP_E_PARAMNOTOPTIONAL});
  // Three positional arguments against two parameters; the row for Fail below has one against
  // none.
  cases.push_back({L"Add", {com::Variant::I4(1), com::Variant::I4(2), com::Variant::I4(3)}, DISP_E_BADPARAMCOUNT});
  cases.push_back({L"Add", {com::Arg(L"zz", com::Variant::I4(1))}, DISP_E_UNKNOWNNAME});
  // Resolve accepts this argument, since it does not look at types. The handler's Long(0) then
  // throws ArgError, which InvokeFirewall returns as the bare code.
  cases.push_back({L"Add", {com::Variant::Str(L"not a number")}, DISP_E_TYPEMISMATCH});
  cases.push_back({L"Fail", {com::Variant::I4(1)}, DISP_E_BADPARAMCOUNT});
  for (Case& k : cases) {
    // Stays S_OK if the call does not throw, so a call that wrongly succeeds also fails the
    // comparison.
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
    // Reached only if the call came back without throwing.
    CHECK(false);
  } catch (const com::Error& e) {
    // The member's own code comes back, not the DISP_E_EXCEPTION that Invoke returns: the caller's
    // side takes it from the EXCEPINFO.
    CHECK_EQ(e.hr(), E_ACCESSDENIED);
    CHECK(e.description() == L"Fail was called");
    // The handler's Error names no source, so the firewall filled in the one that Calc::Invoke
    // passes to the table.
    CHECK(e.source() == L"Calc");
  }
}

TEST_CASE("firewall turns every exception into an HRESULT") {
  CHECK_EQ(com::Firewall(L"t", [] { throw com::Error(E_INVALIDARG, L"bad"); }), E_INVALIDARG);
  CHECK_EQ(com::Firewall(L"t", [] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  // An int is neither an Error nor a bad_alloc, so it ends in the firewall's last handler.
  CHECK_EQ(com::Firewall(L"t", [] { throw 42; }), E_UNEXPECTED);
  CHECK_EQ(com::Firewall(L"t", [] {}), S_OK);
  EXCEPINFO ei{};
  // Given an EXCEPINFO, the function answers DISP_E_EXCEPTION and the thrown code must be looked
  // for in scode.
  CHECK_EQ(com::InvokeFirewall(L"src", &ei, nullptr, [] { throw com::Error(E_FAIL, L"描述"); }), DISP_E_EXCEPTION);
  CHECK_EQ(ei.scode, E_FAIL);
  CHECK(std::wstring(ei.bstrDescription) == L"描述");
  // The strings belong to the caller and have to go before `ei` is used again, because the next
  // failure overwrites the struct without freeing them.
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
  // The three ids differ in their last byte alone, so their keys are easy to tell apart.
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
  const std::wstring lib_key = classes + L"TypeLib\\" + com::GuidString(lib);
  // The language appears in the key in hexadecimal: 1033 is 0x409, written as 409. The version 1
  // and 0 becomes 1.0.
  CHECK(com::RegKey::Open(HKEY_CURRENT_USER, lib_key + L"\\1.0\\409\\" + com::kTypeLibPlatform));
  // Registration for the user must leave the machine's hive alone.
  CHECK(!com::RegKey::Open(HKEY_LOCAL_MACHINE, clsid_key));
  com::UnregisterServer(com::Scope::User, s);
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, clsid_key));
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, classes + L"ComTest.Thing"));
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, lib_key));
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, classes + L"Interface\\" + com::GuidString(iid)));
  com::UnregisterServer(com::Scope::User, s);  // already gone: still fine

  // The type library key is shared by both bitnesses: the other one's registration
  // of the same library stays, with the version key that holds it.
  const std::wstring other = std::wstring(com::kTypeLibPlatform) == L"win64" ? L"win32" : L"win64";
  // Stands in for a registration made by a build of the other bitness: one more platform key
  // beside this module's own, under the same version and language.
  com::RegKey::Create(HKEY_CURRENT_USER, lib_key + L"\\1.0\\409\\" + other).SetString(nullptr, L"C:\\other\\thing.dll");
  com::RegisterServer(com::Scope::User, s);
  com::UnregisterServer(com::Scope::User, s);
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, lib_key + L"\\1.0\\409\\" + com::kTypeLibPlatform));
  CHECK(com::RegKey::Open(HKEY_CURRENT_USER, lib_key + L"\\1.0\\409\\" + other).GetString(nullptr, v));
  CHECK(v == L"C:\\other\\thing.dll");
  // FLAGS belongs to the version as a whole, so it has to survive for as long as one platform is
  // still registered.
  CHECK(com::RegKey::Open(HKEY_CURRENT_USER, lib_key + L"\\1.0\\FLAGS"));
  // The other platform's key kept the library's key alive, so the test has to remove the whole
  // tree itself.
  com::DeleteKeyTree(HKEY_CURRENT_USER, lib_key);
}

TEST_CASE("a class with a versioned ProgID and keys of its own registers and unregisters them all") {
  const GUID clsid = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x11}};
  const GUID lib = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x13}};
  // The three extra keys cover three shapes: no value, plain text, and text that goes after the
  // module's path. With the last flag set, ",1" is stored as the path followed by ",1", which the
  // check on ToolboxBitmap32 below expects.
  com::ClassEntry control{clsid, L"Test control", L"ComTest.Control.1", L"Apartment", L"ComTest.Control",
                          {{L"Control", nullptr}, {L"MiscStatus\\1", L"131473"}, {L"ToolboxBitmap32", L",1", true}}};
  com::ServerEntry s{{control}, {}, {lib, 1, 0, 0, L"Test library"}};
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring clsid_key = classes + L"CLSID\\" + com::GuidString(clsid);
  com::RegisterServer(com::Scope::User, s);
  // Reads a key's default value. A missing key and a missing value both give "(none)", so a failed
  // comparison is not confused with an empty text.
  auto value = [](const std::wstring& key) {
    std::wstring v;
    com::RegKey k = com::RegKey::Open(HKEY_CURRENT_USER, key);
    if (!k || !k.GetString(nullptr, v)) return std::wstring(L"(none)");
    return v;
  };
  CHECK(value(clsid_key + L"\\ProgID") == L"ComTest.Control.1");
  CHECK(value(clsid_key + L"\\VersionIndependentProgID") == L"ComTest.Control");
  // The name without a version points to the current versioned one through CurVer, and to the same
  // class through its own CLSID key.
  CHECK(value(classes + L"ComTest.Control\\CurVer") == L"ComTest.Control.1");
  CHECK(value(classes + L"ComTest.Control\\CLSID") == com::GuidString(clsid));
  // This key was given no text, so its presence is what counts.
  CHECK(com::RegKey::Open(HKEY_CURRENT_USER, clsid_key + L"\\Control"));
  CHECK(value(clsid_key + L"\\MiscStatus\\1") == L"131473");
  CHECK(value(clsid_key + L"\\ToolboxBitmap32") == com::ModulePath() + L",1");
  com::UnregisterServer(com::Scope::User, s);
  // The class's own extra keys lie below this one, so its absence covers them too.
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, clsid_key));
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, classes + L"ComTest.Control"));
  CHECK(!com::RegKey::Open(HKEY_CURRENT_USER, classes + L"ComTest.Control.1"));
}

TEST_CASE("AsDispatch hands out an owning pointer: one reference, released once") {
  Calc c;
  struct Case {
    const char* what;
    VARIANT v;
  };
  // The by-reference case points to this variable, so it must stay in scope for the whole loop.
  IDispatch* raw = &c;
  VARIANT direct{}, by_ref{}, unknown{};
  direct.vt = VT_DISPATCH;
  direct.pdispVal = &c;
  by_ref.vt = VT_BYREF | VT_DISPATCH;
  by_ref.ppdispVal = &raw;
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = &c;
  // The three ways a VARIANT can carry an object. The first two lend a pointer that must gain a
  // reference, while the third gets its reference from QueryInterface; adding another there would
  // leave the count at 2 after the inner scope.
  for (const Case& k : {Case{"dispatch", direct}, Case{"by reference", by_ref}, Case{"unknown", unknown}}) {
    com::Variant v = com::Variant::ByRef(const_cast<VARIANT*>(&k.v));  // as a reference Variant, never owning
    {
      com::Ptr<IDispatch> d = v.AsDispatch();
      CHECK(d.get() == &c);
      // CHECK_EQ gives false on a mismatch, and the note then tells which of the three cases it
      // was.
      if (!CHECK_EQ(c.refs, 2L)) testkit::note(k.what);
    }
    if (!CHECK_EQ(c.refs, 1L)) testkit::note(k.what);
  }
  // An empty value, a null object and a number all hold no object. Each must throw, so that
  // callers do not get an empty pointer to test for.
  for (com::Variant none : {com::Variant(), com::Variant::Dispatch(nullptr), com::Variant::I4(1)}) {
    HRESULT hr = S_OK;
    try {
      none.AsDispatch();
    } catch (const com::Error& e) {
      hr = e.hr();
    }
    CHECK_EQ(hr, DISP_E_TYPEMISMATCH);
  }
  CHECK_EQ(c.refs, 1L);
}

// An object whose table is invoked with a pointer to a base that is not its first
// one: the handler must still run on the whole object.
struct Journal {
  // The virtual destructor gives Journal a vtable pointer and `last` gives it data, so in Square
  // the Shape part begins at a different address from the whole object.
  virtual ~Journal() = default;
  std::wstring last;
};
struct Shape {
  virtual ~Shape() = default;
  const com::DispatchTable* table = nullptr;
  HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    EXCEPINFO ei{};
    UINT arg_err = 0;
    // `this` is a Shape pointer here and turns into void* on the way to the table. The handler's
    // row therefore has to name Shape as the type to cast back from.
    HRESULT hr = table->Invoke(this, L"Shape", id, flags, params, result, &ei, &arg_err);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrSource);
    return hr;
  }
};
// Shape is deliberately the second base. A handler that took the table's pointer for the start of
// a Square would read `last` and `side` from wrong addresses.
struct Square : Journal, Shape {
  long side = 3;
  void Area(com::Invocation& call) {
    last = call.member().name;
    // The row's context pointer supplies a factor: 3 * 3 * 2 = 18, which proves that the handler
    // sees the row it was called through.
    call.Return(com::Variant::I4(side * side * *static_cast<const long*>(call.member().context)));
  }
};

TEST_CASE("a table invoked through a base runs its handlers on the whole object, with their row") {
  // The row stores this variable's address, so it has to live at least as long as the table.
  static const long kTwice = 2;
  const com::DispatchTable table({
      {L"Area", 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, 0, com::Method<&Square::Area, Shape>, &kTwice},
      {L"Nothing", 2, DISPATCH_METHOD, {}, 0},
  });
  Square sq;
  sq.table = &table;
  Shape* shape = &sq;
  DISPPARAMS none{};
  com::Variant result;
  CHECK_EQ(shape->Invoke(1, DISPATCH_PROPERTYGET, &none, result.receive()), S_OK);
  CHECK_EQ(result.AsLong(), 18L);
  // Writing to the Journal part shows that the handler reached the base in front of Shape.
  CHECK(sq.last == L"Area");
  // One code for two causes: this row allows the call but has no handler, while the next call
  // finds a handler whose row does not allow a put.
  CHECK_EQ(shape->Invoke(2, DISPATCH_METHOD, &none, result.receive()), DISP_E_MEMBERNOTFOUND);  // no handler
  CHECK_EQ(shape->Invoke(1, DISPATCH_PROPERTYPUT, &none, result.receive()), DISP_E_MEMBERNOTFOUND);
}

// ---- The server kit ----------------------------------------------------------------

// A class of the test's own module: counts its live instances and holds the module.
class Thing final : public com::Object<Thing, IUnknown> {
 public:
  // Tells whether a refused or failed creation left an object behind.
  static inline long live = 0;
  Thing() { ++live; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) return Hand(static_cast<IUnknown*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }

 private:
  // Private, so a test cannot put a Thing on the stack or delete one directly; its life ends
  // through its reference count.
  ~Thing() override { --live; }
};

// attach adopts the reference the object is born with; a Ptr that added its own would keep the
// object alive for good.
com::Ptr<IUnknown> NewThing() { return com::Ptr<IUnknown>::attach(new Thing); }
// A creation function that throws, for the path through CreateInstance's firewall.
com::Ptr<IUnknown> Refuse() { throw com::Error(E_ACCESSDENIED, L"No things today"); }

const CLSID kThingClsid = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x67, 0x01}};
const CLSID kRefusedClsid = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x67, 0x02}};
const IID kThingIid = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x67, 0x03}};
const GUID kThingLib = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x67, 0x04}};

// The two rows have different threading models, so a value read back from the registry shows which
// row it came from.
const com::ServedClass kThingClasses[] = {
    {kThingClsid, L"ComTest.Thing", L"Test thing", L"Apartment", &NewThing},
    {kRefusedClsid, L"ComTest.Refused", L"Refused thing", L"Both", &Refuse},
};
const com::InterfaceEntry kThingInterfaces[] = {{kThingIid, L"_Thing"}};
const wchar_t kHostKey[] = L"Software\\TessalyComTest\\Addins\\ComTest.Thing";
const com::RegistryValue kHostValues[] = {com::TextValue(L"FriendlyName", L"测试"),
                                          com::NumberValue(L"LoadBehavior", 3)};
// The root is fixed here, so the host key goes to the current user even when the classes are
// registered for the machine.
const com::HostKey kHostKeys[] = {{HKEY_CURRENT_USER, kHostKey, kHostValues}};
const com::ServerModule kThingModule{L"com_test", kThingClasses, kThingInterfaces,
                                     {kThingLib, 1, 0, 0, L"Test things"}, kHostKeys};

// Drops the HRESULT: a failure shows as an empty pointer, which callers check before they go on.
com::Ptr<IClassFactory> FactoryOf(const CLSID& clsid) {
  com::Ptr<IClassFactory> f;
  com::GetClassObject(kThingModule, clsid, IID_IClassFactory, f.put_void());
  return f;
}

// ---- TableDispatch and QueryInterface from the interface list ---------------------------

struct ITally : public IDispatch {};  // a dual interface of our own, without slots
const IID kTallyIid = {0x1d2c3b4a, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x67, 0x05}};

}  // namespace

COM_INTERFACE_IID(ITally, kTallyIid)

namespace {

// What Table() throws while it is set: 1 out of memory, 2 com::Error, 3 anything else.
int g_table_fault = 0;

// Reaches IUnknown by two ways, through ITally and through IPersistStream, so a plain conversion
// to IUnknown would be ambiguous. This is what puts the single identity of QueryInterface to the
// test.
class Tally final : public com::Object<Tally, com::TableDispatch<Tally, ITally, false>, IPersistStream> {
 public:
  static inline long live = 0;
  // Starts at -1, a value no live count can have, so a handler that did not run is noticed.
  static inline long live_in_handler = -1;
  Tally() { ++live; }

  static const wchar_t* Source() { return L"ComTest.Tally"; }
  static const com::DispatchTable& Table(com::Face<ITally>) {
    // The faults come before the static table, so they also strike after an earlier call has built
    // it.
    if (g_table_fault == 1) throw std::bad_alloc();
    if (g_table_fault == 2) throw com::Error(E_ACCESSDENIED, L"No names today");
    if (g_table_fault == 3) throw 42;
    static const com::DispatchTable table({
        {L"Add", 1, DISPATCH_METHOD, {L"a", L"b"}, 2, com::Method<&Tally::CallAdd>},
        {L"LetGo", 2, DISPATCH_METHOD, {}, 0, com::Method<&Tally::CallLetGo>},
    });
    return table;
  }
  void CallAdd(com::Invocation& call) { call.Return(com::Variant::I4(call.args().Long(0) + call.args().Long(1))); }
  // The caller lets go of its only reference while the call runs.
  void CallLetGo(com::Invocation&) {
    // This drops the test's reference in the middle of the call. The Hold in TableInvoke then has
    // the last one, without which the object would be destroyed under its own handler.
    Release();
    live_in_handler = live;
  }

  // IPersistStream
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    *id = kThingClsid;
    return S_OK;
  }
  // The stream methods are stubs; the cases use this interface to ask QueryInterface for it and
  // for its base.
  HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

 private:
  ~Tally() override { --live; }
};

// Calls a method through IDispatch with `rg` in DISPPARAMS order, last argument first. `named`
// tells how many entries at the front carry a name.
HRESULT Invoke(IDispatch* d, DISPID id, std::vector<VARIANT> rg, VARIANT* result = nullptr, REFIID riid = IID_NULL,
               UINT named = 0) {
  // Named entries get parameter 0 and then 1, so `named` may be at most 2.
  DISPID names[] = {0, 1};
  DISPPARAMS p{rg.empty() ? nullptr : rg.data(), named ? names : nullptr, UINT(rg.size()), named};
  EXCEPINFO ei{};
  const HRESULT hr = d->Invoke(id, riid, 1033, DISPATCH_METHOD, &p, result, &ei, nullptr);
  SysFreeString(ei.bstrSource);
  SysFreeString(ei.bstrDescription);
  return hr;
}

VARIANT Long(long n) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

TEST_CASE("a table's IDispatch answers the standard codes, holds itself during a call, and maps name faults") {
  com::Ptr<ITally> t = com::Ptr<ITally>::attach(new Tally);
  com::Variant sum;
  // Reversed order: 2 is `a` and 3 is `b`.
  CHECK_EQ(Invoke(t.get(), 1, {Long(3), Long(2)}, sum.receive()), S_OK);
  CHECK_EQ(sum.AsLong(), 5L);
  struct Case {
    const char* what;
    std::vector<VARIANT> rg;
    UINT named;
    HRESULT hr;
  };
  // Add requires both parameters. One or no positional argument is caught by the early count
  // check, and three exceed the two parameters in Resolve. One named argument turns the early
  // check off, so there the missing `b` is reported as not optional.
  const Case cases[] = {
      {"too few, positional", {Long(1)}, 0, DISP_E_BADPARAMCOUNT},
      {"none", {}, 0, DISP_E_BADPARAMCOUNT},
      {"too many", {Long(1), Long(2), Long(3)}, 0, DISP_E_BADPARAMCOUNT},
      {"too few, named", {Long(1)}, 1, DISP_E_PARAMNOTOPTIONAL},
  };
  for (const Case& c : cases)
    if (!CHECK_EQ(Invoke(t.get(), 1, c.rg, nullptr, IID_NULL, c.named), c.hr)) testkit::note(c.what);
  // The same arguments as the call that succeeded, so the refusal is due to the interface id,
  // which must be IID_NULL.
  CHECK_EQ(Invoke(t.get(), 1, {Long(3), Long(2)}, nullptr, kTallyIid), DISP_E_UNKNOWNINTERFACE);

  LPOLESTR add = const_cast<LPOLESTR>(L"ADD"), nothing = const_cast<LPOLESTR>(L"Subtract");
  DISPID id = 0;
  CHECK_EQ(t->GetIDsOfNames(IID_NULL, &add, 1, 1033, &id), S_OK);
  CHECK_EQ(id, 1L);
  CHECK_EQ(t->GetIDsOfNames(kTallyIid, &add, 1, 1033, &id), DISP_E_UNKNOWNINTERFACE);
  CHECK_EQ(t->GetIDsOfNames(IID_NULL, &nothing, 1, 1033, &id), DISP_E_UNKNOWNNAME);
  // In the order of the fault numbers, hence the f - 1 below: bad_alloc, Error and an int, one for
  // each handler in Firewall.
  const HRESULT faults[] = {E_OUTOFMEMORY, E_ACCESSDENIED, E_UNEXPECTED};
  for (int f = 1; f <= 3; ++f) {
    g_table_fault = f;
    CHECK_EQ(t->GetIDsOfNames(IID_NULL, &add, 1, 1033, &id), faults[f - 1]);
  }
  // Left set, it would make later calls for the table throw as well.
  g_table_fault = 0;

  // Starts at a value the call has to overwrite, so an untouched count would be seen.
  UINT count = 9;
  com::Ptr<ITypeInfo> info;
  CHECK_EQ(t->GetTypeInfoCount(&count), S_OK);
  CHECK_EQ(count, 0u);
  // With a count of 0 even index 0 is out of range.
  CHECK_EQ(t->GetTypeInfo(0, 1033, info.put()), DISP_E_BADINDEX);

  // The call's own reference keeps the object until the handler has returned.
  CHECK_EQ(Invoke(t.detach(), 2, {}), S_OK);
  // One object was alive after the handler's own Release, and none is left once Invoke has
  // returned.
  CHECK_EQ(Tally::live_in_handler, 1L);
  CHECK_EQ(Tally::live, 0L);
}

TEST_CASE("QueryInterface answers the listed interfaces and their shared bases, one identity") {
  // The cast picks one of the object's two IUnknown bases.
  com::Ptr<IUnknown> t = com::Ptr<IUnknown>::attach(static_cast<ITally*>(new Tally));
  auto identity = [](IUnknown* p) {
    com::Ptr<IUnknown> u;
    p->QueryInterface(IID_IUnknown, u.put_void());
    // `u` releases its reference on return, so the result serves for comparing addresses; `t`
    // keeps the object alive.
    return u.get();
  };
  // Tally lists ITally and IPersistStream; the other three are bases of these and must be answered
  // too.
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &kTallyIid, &IID_IPersistStream, &IID_IPersist}) {
    com::Ptr<IUnknown> p;
    REQUIRE_EQ(t->QueryInterface(*iid, p.put_void()), S_OK);
    // COM requires the same IUnknown address whichever interface it is asked through.
    CHECK(identity(p.get()) == t.get());
  }
  com::Ptr<IUnknown> p;
  CHECK_EQ(t->QueryInterface(IID_IOleWindow, p.put_void()), E_NOINTERFACE);
  CHECK(!p);
  CHECK_EQ(t->QueryInterface(IID_IPersist, nullptr), E_POINTER);
  // IDispatch is the dual interface's own.
  void *dispatch = nullptr, *tally = nullptr;
  REQUIRE_EQ(t->QueryInterface(IID_IDispatch, &dispatch), S_OK);
  REQUIRE_EQ(t->QueryInterface(kTallyIid, &tally), S_OK);
  // ITally inherits singly from IDispatch, so both share one address unless IDispatch is answered
  // from elsewhere.
  CHECK(dispatch == tally);
  // The raw pointers each hold a reference that no Ptr will release.
  static_cast<IUnknown*>(dispatch)->Release();
  static_cast<IUnknown*>(tally)->Release();
}

TEST_CASE("the kit's class factory counts its own references and holds the module while it lives") {
  REQUIRE_EQ(com::CanUnloadNow(), S_OK);
  // A junk pointer, so the null check below proves that a refusal clears the out parameter.
  void* out = reinterpret_cast<void*>(1);
  // An interface's id is used as a class id here: it is well formed but matches no row.
  CHECK_EQ(com::GetClassObject(kThingModule, kThingIid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  CHECK(out == nullptr);
  out = reinterpret_cast<void*>(1);
  // The class is found and a factory is made, but it does not answer IDispatch. It must go away
  // again, which the unload check below confirms.
  CHECK_EQ(com::GetClassObject(kThingModule, kThingClsid, IID_IDispatch, &out), E_NOINTERFACE);
  CHECK(out == nullptr);
  CHECK_EQ(com::GetClassObject(kThingModule, kThingClsid, IID_IClassFactory, nullptr), E_POINTER);
  CHECK_EQ(com::CanUnloadNow(), S_OK);  // nothing left behind by the refusals

  com::Ptr<IClassFactory> factory = FactoryOf(kThingClsid);
  REQUIRE(factory);
  CHECK_EQ(com::CanUnloadNow(), S_FALSE);
  // AddRef returns 2, so the factory began with 1, held by `factory`.
  CHECK_EQ(factory->AddRef(), 2UL);
  CHECK_EQ(factory->Release(), 1UL);
  CHECK(factory.try_query<IUnknown>(IID_IUnknown));

  com::Ptr<IUnknown> object;
  // Aggregation is refused before the class is created, so a non-null pointer of any kind will do
  // as the outer object.
  CHECK_EQ(factory->CreateInstance(factory.get(), IID_IUnknown, object.put_void()), CLASS_E_NOAGGREGATION);
  // Here a Thing is made, refuses the interface and is destroyed; `live` back at 0 shows it.
  CHECK_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.put_void()), E_NOINTERFACE);
  CHECK(!object);
  CHECK_EQ(Thing::live, 0L);
  REQUIRE_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.put_void()), S_OK);
  CHECK_EQ(Thing::live, 1L);
  factory.reset();
  CHECK_EQ(com::CanUnloadNow(), S_FALSE);  // the object holds the module
  object.reset();
  CHECK_EQ(Thing::live, 0L);
  CHECK_EQ(com::CanUnloadNow(), S_OK);

  // A class whose function fails: its code and description, and nothing held.
  com::Ptr<IClassFactory> refused = FactoryOf(kRefusedClsid);
  REQUIRE(refused);
  // Clears what earlier calls may have left, so the text read below must come from this failure.
  SetErrorInfo(0, nullptr);
  CHECK_EQ(refused->CreateInstance(nullptr, IID_IUnknown, object.put_void()), E_ACCESSDENIED);
  const testhost::ErrorInfo info = testhost::TakeErrorInfo();
  CHECK_EQ(info.hr, S_OK);
  CHECK(info.description == L"No things today");
  // The factory itself holds the module, so it has to go before the unload answer can be S_OK.
  refused.reset();
  CHECK_EQ(com::CanUnloadNow(), S_OK);
}

TEST_CASE("LockServer holds the module across factories; an unlock without a lock changes nothing") {
  REQUIRE_EQ(com::CanUnloadNow(), S_OK);
  com::Ptr<IClassFactory> f = FactoryOf(kThingClsid);
  REQUIRE(f);
  // The module's count goes from 1 for the factory to 2, and back to 1 when the factory is
  // released.
  CHECK_EQ(f->LockServer(TRUE), S_OK);
  f.reset();
  CHECK_EQ(com::CanUnloadNow(), S_FALSE);
  // A factory of another class gives the lock back: locks are counted for the module and not for
  // the factory that took them.
  f = FactoryOf(kRefusedClsid);
  CHECK_EQ(f->LockServer(FALSE), S_OK);
  // The count is 1 for the live factory at this point. Taking one more away would bring it to 0
  // while the factory is in use.
  CHECK_EQ(f->LockServer(FALSE), S_OK);  // one too many
  f.reset();
  CHECK_EQ(com::CanUnloadNow(), S_OK);

  // The extra unlock took nothing from a live object's hold.
  com::Ptr<IUnknown> object;
  f = FactoryOf(kThingClsid);
  REQUIRE_EQ(f->CreateInstance(nullptr, IID_IUnknown, object.put_void()), S_OK);
  // No lock is held, so the factory and the object still count 2; releasing the factory leaves 1,
  // the object's own.
  f->LockServer(FALSE);
  f.reset();
  CHECK_EQ(com::CanUnloadNow(), S_FALSE);
  object.reset();
  CHECK_EQ(com::CanUnloadNow(), S_OK);
}

// The order matters: Present prints one digit per key in this order, and a case below reads entry
// 1 as the refused class's server key.
std::vector<std::wstring> ThingKeys() {
  const std::wstring c = L"Software\\Classes\\";
  return {c + L"CLSID\\" + com::GuidString(kThingClsid) + L"\\InprocServer32",
          c + L"CLSID\\" + com::GuidString(kRefusedClsid) + L"\\InprocServer32",
          c + L"ComTest.Thing\\CLSID",
          c + L"ComTest.Refused\\CLSID",
          c + L"TypeLib\\" + com::GuidString(kThingLib) + L"\\1.0\\0\\" + com::kTypeLibPlatform,
          c + L"Interface\\" + com::GuidString(kThingIid)};
}

// Which of the module's keys are there under `root`, and whether the host key is.
std::string Present(HKEY root) {
  std::string out;
  // One digit per key, so a mismatch shows which key is there or missing: 110111 would mean that
  // the third one is absent.
  for (const std::wstring& k : ThingKeys()) out += com::RegKey::Open(root, k) ? '1' : '0';
  return out + (com::RegKey::Open(HKEY_CURRENT_USER, kHostKey) ? "+host" : "");
}

TEST_CASE("the kit registers classes with their host keys in the scope asked for, and removes exactly them") {
  // Existing values would be overwritten and then deleted, so the case stands aside.
  if (com::RegKey::Open(HKEY_CURRENT_USER, kHostKey)) SKIP("a test registration was left in this prefix");
  struct Case {
    const wchar_t* arg;
    HKEY root;
  };
  for (const Case& k : {Case{L"user", HKEY_CURRENT_USER}, Case{L"USER", HKEY_CURRENT_USER}, Case{nullptr, HKEY_LOCAL_MACHINE},
                        Case{L"", HKEY_LOCAL_MACHINE}}) {
    HKEY other = k.root == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    REQUIRE_EQ(com::InstallModule(kThingModule, TRUE, k.arg), S_OK);
    CHECK_EQ(Present(k.root), std::string("111111+host"));
    // The other root has none of the module's keys. The suffix still appears, because the host key
    // is looked up under the current user whatever root is asked for.
    CHECK_EQ(Present(other), std::string("000000+host"));
    std::wstring threading, name;
    DWORD load = 0;
    // Entry 1 belongs to the second class, whose model differs from the first one's, so a mix-up
    // of rows would show.
    com::RegKey::Open(k.root, ThingKeys()[1]).GetString(L"ThreadingModel", threading);
    CHECK(threading == L"Both");
    com::RegKey host = com::RegKey::Open(HKEY_CURRENT_USER, kHostKey);
    CHECK(host.GetString(L"FriendlyName", name) && name == L"测试");
    CHECK(host.GetDword(L"LoadBehavior", load) && load == 3);
    // Closes the host key before the removal that has to delete it.
    host = com::RegKey();
    CHECK_EQ(com::InstallModule(kThingModule, FALSE, k.arg), S_OK);
    CHECK_EQ(Present(k.root), std::string("000000"));
    CHECK_EQ(com::InstallModule(kThingModule, FALSE, k.arg), S_OK);  // already gone
  }
  CHECK_EQ(com::RegisterModule(kThingModule, com::Scope::User), S_OK);
  CHECK_EQ(com::UnregisterModule(kThingModule, com::Scope::User), S_OK);
  CHECK_EQ(Present(HKEY_CURRENT_USER), std::string("000000"));
  // Removal deletes the host key itself but not the parent keys created on the way to it, so the
  // test clears those.
  com::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\TessalyComTest");
}

TEST_CASE("a registration that fails at a host key leaves nothing behind, the keys already written included") {
  // A key below a volatile key must be volatile too: the second host key cannot be made.
  const wchar_t kVolatile[] = L"Software\\TessalyComTestVolatile";
  HKEY v = nullptr;
  // The parent is volatile, while RegKey::Create is expected to ask for an ordinary key below it,
  // which Windows refuses.
  REQUIRE_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kVolatile, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &v,
                             nullptr),
             LONG(ERROR_SUCCESS));
  RegCloseKey(v);
  // The good key comes first, so it is already written when the second one fails, and the clean-up
  // has something to remove.
  const com::HostKey keys[] = {{HKEY_CURRENT_USER, kHostKey, kHostValues},
                               {HKEY_CURRENT_USER, L"Software\\TessalyComTestVolatile\\Addins", kHostValues}};
  const com::ServerModule broken{L"com_test", kThingClasses, kThingInterfaces, {kThingLib, 1, 0, 0, L"Test things"},
                                 keys};
  SetErrorInfo(0, nullptr);
  // The code is that of the failed creation; whatever the clean-up met must not replace it.
  CHECK_EQ(com::RegisterModule(broken, com::Scope::User), HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
  // The classes, the type library and the first host key had been written, so zeros without the
  // suffix show that they were taken back.
  CHECK_EQ(Present(HKEY_CURRENT_USER), std::string("000000"));
  const testhost::ErrorInfo info = testhost::TakeErrorInfo();
  CHECK_EQ(info.hr, S_OK);
  CHECK(info.description.find(L"TessalyComTestVolatile") != std::wstring::npos);  // the registration's own failure
  // The module did not create this parent, so the test removes it.
  com::DeleteKeyTree(HKEY_CURRENT_USER, kVolatile);
  com::DeleteKeyTree(HKEY_CURRENT_USER, L"Software\\TessalyComTest");
}

}  // namespace
