// Tessaly.dll as a COM server, loaded by path: self-registration in both scopes,
// the embedded type library and version resource, dispatch by name, the vtable
// against the type library, connection to the substitute host's application, and
// the module lock.
#include <windows.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/handles.h"
#include "com/office.h"
#include "com/ptr.h"
#include "com/registration.h"
#include "com/variant.h"
#include "core/commands.h"
#include "core/wide.h"
#include "shell/identity.h"
#include "testhost/errorinfo.h"
#include "testhost/host.h"
#include "testkit.h"
#include "tessaly_version.h"

namespace {

// Turns wide text into narrow text so that CHECK_EQ can compare and print it; an empty string is
// answered here and never reaches com::Narrow.
std::string U8(const std::wstring& s) { return s.empty() ? std::string() : com::Narrow(s); }
using core::Wide;
using testhost::Host;

template <typename F>
F Proc(HMODULE h, const char* name) {
  // The step through void* lets one helper serve every export signature without a cast between
  // unrelated function pointer types. An export that is not found comes back null, so tests
  // REQUIRE the pointer before they call through it.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h, name)));
}

// The module beside this test's folder, loaded once.
struct Module {
  // Null when the load failed, and then the path and the five entry points below stay empty as
  // well. Nothing here frees the library, so the entry points remain valid until the process ends.
  HMODULE h = nullptr;
  // The full path as the loader reports it. Registration must write exactly this text to
  // InprocServer32, and the type library and version tests open the file through it.
  std::wstring path;
  HRESULT(STDAPICALLTYPE* get_class)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* can_unload)() = nullptr;
  HRESULT(STDAPICALLTYPE* reg)() = nullptr;
  HRESULT(STDAPICALLTYPE* unreg)() = nullptr;
  HRESULT(STDAPICALLTYPE* install)(BOOL, LPCWSTR) = nullptr;
};

// Loads the module on the first call and hands the same instance to every test. A failed load is
// kept too: it is not tried again, and each test finds out through its own REQUIRE.
Module& Dll() {
  static Module m = [] {
    Module r;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe);
    // Two cuts at the last backslash: the first drops the program's name, the second its folder.
    // From C:\out\tests\t.exe this leaves C:\out, so the module is loaded as C:\out\Tessaly.dll.
    dir = dir.substr(0, dir.find_last_of(L'\\'));
    dir = dir.substr(0, dir.find_last_of(L'\\'));
    r.h = LoadLibraryW((dir + L"\\Tessaly.dll").c_str());
    if (!r.h) return r;
    wchar_t full[MAX_PATH];
    GetModuleFileNameW(r.h, full, MAX_PATH);
    r.path = full;
    r.get_class = Proc<decltype(r.get_class)>(r.h, "DllGetClassObject");
    r.can_unload = Proc<decltype(r.can_unload)>(r.h, "DllCanUnloadNow");
    r.reg = Proc<decltype(r.reg)>(r.h, "DllRegisterServer");
    r.unreg = Proc<decltype(r.unreg)>(r.h, "DllUnregisterServer");
    r.install = Proc<decltype(r.install)>(r.h, "DllInstall");
    return r;
  }();
  return m;
}

// Puts the calling thread in a single-threaded apartment, which suits classes registered with the
// threading model "Apartment".
void Start() { CoInitialize(nullptr); }
TESTKIT_ON_START(Start);

// A new object of the module's class, without registration.
template <typename T = IDispatch>
com::Ptr<T> New(const CLSID& clsid, REFIID iid = IID_IDispatch) {
  // The class object comes straight from the module's DllGetClassObject, so the registry plays no
  // part. `iid` has to name T or an interface derived from it, because put_void stores the pointer
  // without a type check: asking for kIidConnect and holding it as IDispatch works, since _Connect
  // extends IDispatch. The factory is let go on return and the caller owns only the object.
  com::Ptr<IClassFactory> factory;
  REQUIRE(Dll().get_class);
  REQUIRE(SUCCEEDED(Dll().get_class(clsid, IID_IClassFactory, factory.put_void())));
  com::Ptr<T> obj;
  REQUIRE(SUCCEEDED(factory->CreateInstance(nullptr, iid, obj.put_void())));
  return obj;
}

// Looks up one name under locale 1033 and returns DISPID_UNKNOWN when it is not found. Tests that
// expect a refusal pass `hr_out` to see the exact code.
DISPID IdOf(IDispatch* d, const wchar_t* name, HRESULT* hr_out = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, 1033, &id);
  if (hr_out) *hr_out = hr;
  return id;
}

// The outcome of one call by name. `hr` is the lookup's failure if the name was not found,
// otherwise what Invoke returned; `description` carries the EXCEPINFO text, which a callee
// supplies along with DISP_E_EXCEPTION; `value` stays empty after a property put.
struct Result {
  HRESULT hr;
  com::Variant value;
  std::wstring description;
};

// Calls `name` with positional arguments (in call order).
Result CallByName(IDispatch* d, const wchar_t* name, WORD flags, std::vector<com::Variant> args = {}) {
  Result r{S_OK, {}, {}};
  DISPID id = IdOf(d, name, &r.hr);
  // An unknown name ends here with the lookup's code, so a test never mistakes it for an answer
  // from Invoke.
  if (FAILED(r.hr)) return r;
  std::vector<VARIANT> rg;
  // DISPPARAMS wants the arguments last to first: a call (a, b) is stored as rg[0] = b, rg[1] = a.
  // The VARIANTs are plain bitwise copies that own nothing; `args` keeps the strings and
  // references alive until the function returns, so they must not be cleared through `rg`.
  for (auto it = args.rbegin(); it != args.rend(); ++it) rg.push_back(it->get());
  // A property put passes its value as the named argument DISPID_PROPERTYPUT.
  DISPID put_id = DISPID_PROPERTYPUT;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // With a put, the single named argument labels rgvarg[0], which after the reversal is the last
  // one given, the new value. Invoke gets no place for a result in that case, because a put
  // returns none.
  DISPPARAMS dp{rg.empty() ? nullptr : rg.data(), put ? &put_id : nullptr, UINT(rg.size()), put ? 1u : 0u};
  EXCEPINFO ei{};
  UINT arg_err = 0;
  r.hr = d->Invoke(id, IID_NULL, 1033, flags, &dp, put ? nullptr : r.value.receive(), &ei, &arg_err);
  // The callee allocates these three strings and the caller must free them. Attaching each to a
  // Bstr does so on return; the source and help file are taken over for that reason alone.
  com::Bstr desc = com::Bstr::attach(ei.bstrDescription), src = com::Bstr::attach(ei.bstrSource),
            help = com::Bstr::attach(ei.bstrHelpFile);
  r.description = desc.str();
  return r;
}

// A type library keeps its names in the ANSI code page of the system that wrote it
// (936, simplified Chinese, for this one). Here they are read back as a Chinese
// system reads them, whatever this system's code page.
std::wstring AsChineseSystemReads(const std::wstring& got) {
  // Undoes a decoding made with the wrong code page: the text goes back to its bytes through this
  // system's code page, and those bytes are then read as 936. On a 1252 system the character 工,
  // stored as B9 A4, arrives as "¹¤"; it becomes B9 A4 again and then 工. On a 936 system the text
  // is already right.
  if (GetACP() == 936) return got;
  // Each conversion runs twice, first to learn the size and then to fill the buffer. The lengths
  // are passed explicitly, so no terminator is counted or written into the strings.
  int n = WideCharToMultiByte(CP_ACP, 0, got.c_str(), int(got.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, got.c_str(), int(got.size()), &bytes[0], n, nullptr, nullptr);
  int m = MultiByteToWideChar(936, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring out(size_t(m > 0 ? m : 0), L'\0');
  MultiByteToWideChar(936, 0, bytes.data(), int(bytes.size()), &out[0], m);
  return out;
}

bool KeyExists(HKEY root, const std::wstring& path) { return bool(com::RegKey::Open(root, path)); }

// Every reference the add-in took on the host's objects came back.
void CheckReleased(const Host& host) {
  // Call this only once the objects under test are gone, by scope or by reset(); a Connect that is
  // still alive rightly holds the application and would be listed as a leftover.
  if (!CHECK(host.outstanding().empty())) testkit::note("still referenced:\n" + U8(host.DescribeOutstanding()));
}

size_t CallsTo(const Host& host, const wchar_t* target) { return host.calls_to(target).size(); }

// ---- Registration ---------------------------------------------------------------

std::vector<std::wstring> ClassKeys() {
  // The paths are relative to a root key, so one list serves both HKEY_CURRENT_USER and
  // HKEY_LOCAL_MACHINE. In the type library's path, 409 is the locale in hexadecimal: 0x409 is
  // 1033, the lcid the library itself must report.
  const std::wstring c = com::GuidString(shell::kClsidConnect), e = com::GuidString(shell::kClsidCbEvents);
  return {
      L"Software\\Classes\\CLSID\\" + c + L"\\InprocServer32",
      L"Software\\Classes\\CLSID\\" + e + L"\\InprocServer32",
      L"Software\\Classes\\Corvane.Connect\\CLSID",
      L"Software\\Classes\\Corvane.cbEvents\\CLSID",
      L"Software\\Classes\\TypeLib\\" + com::GuidString(shell::kLibId) + L"\\1.0\\409\\" + com::kTypeLibPlatform,
      L"Software\\Classes\\Interface\\" + com::GuidString(shell::kIidConnect),
      L"Software\\Classes\\Interface\\" + com::GuidString(shell::kIidCbEvents),
  };
}

// `root` decides only where the class keys are looked for. The add-in key is read under the
// current user in both scopes, since the module registers it there either way.
void CheckRegistered(HKEY root) {
  for (const std::wstring& k : ClassKeys())
    if (!CHECK(KeyExists(root, k))) testkit::note("missing " + U8(k));
  std::wstring server, threading, name, desc;
  com::RegKey inproc = com::RegKey::Open(
      root, L"Software\\Classes\\CLSID\\" + com::GuidString(shell::kClsidConnect) + L"\\InprocServer32");
  // A null value name reads the key's default value, where COM looks for the server's path.
  CHECK(inproc.GetString(nullptr, server));
  CHECK(inproc.GetString(L"ThreadingModel", threading));
  CHECK_EQ(U8(server), U8(Dll().path));
  CHECK_EQ(U8(threading), std::string("Apartment"));
  com::RegKey addin = com::RegKey::Open(HKEY_CURRENT_USER, shell::kAddinKey);
  DWORD load = 0;
  CHECK(addin.GetString(L"FriendlyName", name));
  CHECK(addin.GetString(L"Description", desc));
  CHECK(addin.GetDword(L"LoadBehavior", load));
  CHECK_EQ(U8(name), U8(L"Corvane工具"));
  CHECK_EQ(U8(desc), U8(L"Corvane工具"));
  // Office reads LoadBehavior as bits: 1 for loaded plus 2 for load at startup gives 3.
  CHECK_EQ(load, DWORD(3));
}

void CheckUnregistered(HKEY root) {
  for (const std::wstring& k : ClassKeys())
    if (!CHECK(!KeyExists(root, k))) testkit::note("left behind: " + U8(k));
  // ClassKeys() names the deepest keys. Their parents are checked separately, because an uninstall
  // that removed only InprocServer32 or the platform key would pass the loop and still leave an
  // empty class or library key behind.
  CHECK(!KeyExists(root, L"Software\\Classes\\CLSID\\" + com::GuidString(shell::kClsidConnect)));
  CHECK(!KeyExists(root, L"Software\\Classes\\TypeLib\\" + com::GuidString(shell::kLibId)));
  CHECK(!KeyExists(HKEY_CURRENT_USER, shell::kAddinKey));
}

TEST_CASE("registration for the current user and for the machine, and its exact removal") {
  REQUIRE(Dll().h && Dll().install && Dll().reg && Dll().unreg);
  // The test ends by deleting the add-in key, so it must not run over a registration that somebody
  // is using.
  if (KeyExists(HKEY_CURRENT_USER, shell::kAddinKey)) SKIP("the add-in is already registered in this prefix");

  // regsvr32 /n /i:user
  REQUIRE_EQ(Dll().install(TRUE, L"user"), S_OK);
  CheckRegistered(HKEY_CURRENT_USER);
  CHECK_EQ(Dll().install(FALSE, L"user"), S_OK);
  CheckUnregistered(HKEY_CURRENT_USER);
  CHECK_EQ(Dll().install(FALSE, L"user"), S_OK);  // already gone is success

  // regsvr32 (machine)
  REQUIRE_EQ(Dll().reg(), S_OK);
  // The class keys are now expected under HKEY_LOCAL_MACHINE, so the process running this test
  // needs the right to write there.
  CheckRegistered(HKEY_LOCAL_MACHINE);
  CHECK_EQ(Dll().unreg(), S_OK);
  CheckUnregistered(HKEY_LOCAL_MACHINE);
  CHECK_EQ(Dll().unreg(), S_OK);
}

// ---- Type library and version resource ------------------------------------------------

// The functions of _Connect as the type library must list them: each property as
// get then putref, then the methods.
std::vector<std::pair<std::wstring, INVOKEKIND>> ExpectedFunctions() {
  // The order counts as much as the content: the type library test matches entry i with function i
  // and with its vtable slot. A property therefore takes two neighbouring entries of the same
  // name, and its setter is listed as putref only.
  std::vector<std::pair<std::wstring, INVOKEKIND>> f;
  for (const core::MemberInfo& m : core::ConnectMembers()) {
    if (m.kind == core::MemberKind::Property) {
      f.push_back({Wide(m.name), INVOKE_PROPERTYGET});
      f.push_back({Wide(m.name), INVOKE_PROPERTYPUTREF});
    } else {
      f.push_back({Wide(m.name), INVOKE_FUNC});
    }
  }
  return f;
}

TEST_CASE("the embedded type library describes Corvane, its dual interfaces and classes") {
  REQUIRE(Dll().h);
  com::Ptr<ITypeLib> lib;
  // REGKIND_NONE loads the library without registering it, which keeps this test from changing the
  // registry.
  REQUIRE_EQ(LoadTypeLibEx(Dll().path.c_str(), REGKIND_NONE, lib.put()), S_OK);
  com::Bstr name, doc;
  // Member id -1 asks for the documentation of the library itself instead of one of its members.
  REQUIRE_EQ(lib->GetDocumentation(-1, name.put(), doc.put(), nullptr, nullptr), S_OK);
  CHECK_EQ(U8(name.str()), std::string("Corvane"));
  CHECK_EQ(U8(AsChineseSystemReads(doc.str())), U8(L"Tessaly工具箱"));
  TLIBATTR* attr = nullptr;
  REQUIRE_EQ(lib->GetLibAttr(&attr), S_OK);
  CHECK(attr->guid == shell::kLibId);
  CHECK_EQ(attr->wMajorVerNum, WORD(1));
  CHECK_EQ(attr->wMinorVerNum, WORD(0));
  CHECK_EQ(attr->lcid, LCID(1033));
  // The expected system kind follows this program's pointer size. That is also the module's,
  // because a DLL can only be loaded into a process of its own bitness.
  CHECK_EQ(int(attr->syskind), int(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32));
  lib->ReleaseTLibAttr(attr);

  // The vtable half of the dual interface.
  com::Ptr<ITypeInfo> dispatch_info, info;
  // For a dual interface the lookup by GUID yields the dispatch half, which does not describe the
  // vtable. The reserved index -1 then leads from it to the other half, whose functions carry real
  // slot offsets.
  REQUIRE_EQ(lib->GetTypeInfoOfGuid(shell::kIidConnect, dispatch_info.put()), S_OK);
  HREFTYPE vtable_ref = 0;
  REQUIRE_EQ(dispatch_info->GetRefTypeOfImplType(-1, &vtable_ref), S_OK);
  REQUIRE_EQ(dispatch_info->GetRefTypeInfo(vtable_ref, info.put()), S_OK);
  TYPEATTR* ta = nullptr;
  REQUIRE_EQ(info->GetTypeAttr(&ta), S_OK);
  // The flags and the count are copied out first, as `ta` is no longer valid after
  // ReleaseTypeAttr.
  const bool dual = (ta->wTypeFlags & TYPEFLAG_FDUAL) != 0;
  const UINT count = ta->cFuncs;
  info->ReleaseTypeAttr(ta);
  CHECK(dual);
  const auto expected = ExpectedFunctions();
  // A REQUIRE and not a CHECK: the loop below indexes `expected` by the library's count and would
  // run past its end if the two differed.
  REQUIRE_EQ(size_t(count), expected.size());
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* fd = nullptr;
    REQUIRE_EQ(info->GetFuncDesc(i, &fd), S_OK);
    com::Bstr fname;
    info->GetDocumentation(fd->memid, fname.put(), nullptr, nullptr, nullptr);
    CHECK_EQ(U8(AsChineseSystemReads(fname.str())), U8(expected[i].first));
    CHECK_EQ(int(fd->invkind), int(expected[i].second));
    // Slots 0 to 6 belong to IUnknown (three) and IDispatch (four). The first function of _Connect
    // thus sits at offset 7 * 8 = 56 in a 64-bit build and 7 * 4 = 28 in a 32-bit one.
    CHECK_EQ(int(fd->oVft), int((7 + i) * sizeof(void*)));  // after IDispatch's seven slots
    info->ReleaseFuncDesc(fd);
  }

  struct Coclass {
    CLSID clsid;
    IID default_itf;
  };
  for (const Coclass& c : {Coclass{shell::kClsidConnect, shell::kIidConnect},
                           Coclass{shell::kClsidCbEvents, shell::kIidCbEvents}}) {
    com::Ptr<ITypeInfo> cc, itf;
    REQUIRE_EQ(lib->GetTypeInfoOfGuid(c.clsid, cc.put()), S_OK);
    HREFTYPE ref = 0;
    // Index 0 is the first interface the class lists, and its GUID must be the class's own dual
    // interface.
    REQUIRE_EQ(cc->GetRefTypeOfImplType(0, &ref), S_OK);
    REQUIRE_EQ(cc->GetRefTypeInfo(ref, itf.put()), S_OK);
    TYPEATTR* a = nullptr;
    REQUIRE_EQ(itf->GetTypeAttr(&a), S_OK);
    CHECK(a->guid == c.default_itf);
    itf->ReleaseTypeAttr(a);
  }
}

std::wstring VersionValue(const std::vector<BYTE>& block, const std::wstring& name) {
  void* p = nullptr;
  UINT n = 0;
  // The block's name joins language 0804, simplified Chinese, with code page 04B0, which is 1200,
  // Unicode. A resource compiled under another pair would answer "(missing)" for every name.
  std::wstring q = L"\\StringFileInfo\\080404B0\\" + name;
  if (!VerQueryValueW(block.data(), q.c_str(), &p, &n) || !p) return L"(missing)";
  // For string values `n` counts characters including the terminating null, hence the minus one.
  // The text is copied because `p` points into `block`.
  return std::wstring(static_cast<wchar_t*>(p), n ? n - 1 : 0);
}

TEST_CASE("the version resource names the module and marks it self-registering") {
  REQUIRE(Dll().h);
  DWORD size = GetFileVersionInfoSizeW(Dll().path.c_str(), nullptr);
  REQUIRE(size > 0);
  std::vector<BYTE> block(size);
  REQUIRE(GetFileVersionInfoW(Dll().path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT n = 0;
  REQUIRE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &n));
  // 1.0.0.0, "1.00" for version 1.0.0 (the file VERSION)
  CHECK_EQ(fixed->dwFileVersionMS, DWORD(TESSALY_VERSION_MAJOR << 16 | TESSALY_VERSION_MINOR));
  CHECK_EQ(fixed->dwFileVersionLS, DWORD(TESSALY_VERSION_PATCH << 16));
  CHECK_EQ(U8(VersionValue(block, L"FileVersion")), U8(TESSALY_ADDIN_VERSION_TEXT));
  CHECK_EQ(U8(VersionValue(block, L"FileDescription")), U8(L"Tessaly工具箱"));
  CHECK_EQ(U8(VersionValue(block, L"ProductName")), U8(L"Tessaly工具箱"));
  // Only the presence of the value matters, so its text is not compared.
  CHECK(VersionValue(block, L"OLESelfRegister") != L"(missing)");
}

// ---- Dispatch ----------------------------------------------------------------------

TEST_CASE("members are found by name in any letter case, Chinese names included") {
  com::Ptr<IDispatch> c = New(shell::kClsidConnect);
  for (const core::MemberInfo& m : core::ConnectMembers()) CHECK_EQ(IdOf(c.get(), Wide(m.name).c_str()), m.dispid);
  struct Row {
    const wchar_t* name;
    DISPID id;
  };
  for (const Row& r : {Row{L"getribbonxml", core::kDispidGetRibbonXml}, Row{L"XLAPP", core::kDispidXlapp},
                       Row{L"COMMICK", core::kDispidCommick}, Row{L"特效十三s", 22}, Row{L"特效十三S", 22},
                       Row{L"发邮件", core::kDispidSendMail}})
    CHECK_EQ(IdOf(c.get(), r.name), r.id);
  HRESULT hr = S_OK;
  // A name that merely begins like a member, and the class's own name, must both be refused: the
  // lookup takes whole member names only.
  IdOf(c.get(), L"特效十四s", &hr);
  CHECK_EQ(hr, DISP_E_UNKNOWNNAME);
  IdOf(c.get(), L"Connect", &hr);
  CHECK_EQ(hr, DISP_E_UNKNOWNNAME);
}

TEST_CASE("calls with the wrong arguments are refused with the automation codes") {
  com::Ptr<IDispatch> c = New(shell::kClsidConnect);
  CHECK_EQ(CallByName(c.get(), L"GetRibbonXML", DISPATCH_METHOD, {com::Variant::I4(1)}).hr, DISP_E_BADPARAMCOUNT);
  CHECK_EQ(CallByName(c.get(), L"one", DISPATCH_METHOD).hr, DISP_E_BADPARAMCOUNT);  // too few
  // The argument count is right here, but the value is the automation marker for an omitted
  // argument. That is a different refusal from passing too few.
  CHECK_EQ(CallByName(c.get(), L"one", DISPATCH_METHOD, {com::Variant::Missing()}).hr, DISP_E_PARAMNOTOPTIONAL);
  CHECK_EQ(CallByName(c.get(), L"Closes", DISPATCH_METHOD, {com::Variant::I4(1), com::Variant::I4(2)}).hr,
           DISP_E_BADPARAMCOUNT);
  // The dispatch table gives a method no property-put flag, so the id is found but no member
  // accepts this kind of call.
  CHECK_EQ(CallByName(c.get(), L"Commick", DISPATCH_PROPERTYPUT, {com::Variant::I4(1)}).hr, DISP_E_MEMBERNOTFOUND);
  // Xlb takes only a cbEvents object.
  Host host;
  {
    // SetXlb asks the value for the cbEvents interface and throws when it is not offered; through
    // Invoke that arrives as DISP_E_EXCEPTION. The inner scope ends the result before the host's
    // references are counted.
    Result r = CallByName(c.get(), L"Xlb", DISPATCH_PROPERTYPUTREF, {com::Variant::Dispatch(host.application())});
    CHECK_EQ(r.hr, DISP_E_EXCEPTION);
  }
  CheckReleased(host);
}

TEST_CASE("commands that cannot run answer with a clear automation error, not a crash") {
  com::Ptr<IDispatch> c = New(shell::kClsidConnect);
  Host host;
  IDispatch* control = host.NewRibbonControl(L"Button21");  // the clicked ribbon control
  // The insertions need the host they were connected to.
  const std::pair<const wchar_t*, const wchar_t*> calls[] = {{L"one", L"not connected"}, {L"two", L"not connected"}};
  for (const auto& [name, text] : calls) {
    // No OnConnection has run, so the commands are handed a null application. The error must come
    // back through Invoke with a readable description.
    Result r = CallByName(c.get(), name, DISPATCH_METHOD, {com::Variant::Dispatch(control)});
    CHECK_EQ(r.hr, DISP_E_EXCEPTION);
    if (!CHECK(r.description.find(text) != std::wstring::npos)) testkit::note(U8(name) + ": " + U8(r.description));
  }
  CheckReleased(host);
}

TEST_CASE("the vtable of _Connect matches its type library") {
  // ITypeInfo::Invoke calls through the vtable slots the type library names.
  com::Ptr<IDispatch> c = New(shell::kClsidConnect, shell::kIidConnect);
  com::Ptr<ITypeInfo> info;
  REQUIRE_EQ(c->GetTypeInfo(0, 1033, info.put()), S_OK);
  Result by_name = CallByName(c.get(), L"GetRibbonXML", DISPATCH_METHOD);
  REQUIRE_EQ(by_name.hr, S_OK);

  DISPPARAMS none{};
  com::Variant xml;
  EXCEPINFO ei{};
  UINT arg_err = 0;
  // ITypeInfo::Invoke calls through the pointer exactly as given, at the offset the type library
  // states. That is why `c` was requested as _Connect above; a pointer to another of the object's
  // interfaces would have the wrong vtable.
  REQUIRE_EQ(info->Invoke(c.get(), core::kDispidGetRibbonXml, DISPATCH_METHOD, &none, xml.receive(), &ei, &arg_err),
             S_OK);
  CHECK_EQ(U8(xml.AsString()), U8(by_name.value.AsString()));
  CHECK(xml.AsString().find(L"<group id=\"Corvane\" label=\"\">") != std::wstring::npos);  // not yet connected

  com::Variant xlb;
  REQUIRE_EQ(info->Invoke(c.get(), core::kDispidXlb, DISPATCH_PROPERTYGET, &none, xlb.receive(), &ei, &arg_err),
             S_OK);
  // An unset object property still answers as VT_DISPATCH, holding a null pointer, and not as an
  // empty VARIANT.
  CHECK(xlb.vt() == VT_DISPATCH && xlb.get().pdispVal == nullptr);

  // `three` sits at its own slot: through it the About window opens (no effect 7
  // beside the module here, so nothing plays), and closes again.
  Host host;
  VARIANT arg;
  arg.vt = VT_DISPATCH;
  arg.pdispVal = host.NewRibbonControl(L"Button7");
  DISPPARAMS one_arg{&arg, nullptr, 1, 0};
  EXCEPINFO e3{};
  HRESULT hr = info->Invoke(c.get(), 9, DISPATCH_METHOD, &one_arg, nullptr, &e3, &arg_err);
  CHECK_EQ(hr, S_OK);
  HWND about = FindWindowW(L"TessalyAbout2", nullptr);
  CHECK(about != nullptr);
  // SendMessageW returns only after the window has handled WM_CLOSE, so the search that follows
  // can expect the window to be gone.
  if (about) SendMessageW(about, WM_CLOSE, 0, 0);
  CHECK(FindWindowW(L"TessalyAbout2", nullptr) == nullptr);
}

// ---- Connection ----------------------------------------------------------------------

com::Ptr<office::IDTExtensibility2> Extensibility(IDispatch* connect) {
  com::Ptr<office::IDTExtensibility2> ext;
  connect->QueryInterface(office::IID_IDTExtensibility2, ext.put_void());
  return ext;
}

HRESULT ConnectTo(IDispatch* connect, IDispatch* app) {
  com::Ptr<office::IDTExtensibility2> ext = Extensibility(connect);
  if (!ext) return E_NOINTERFACE;
  com::SafeArray custom = com::SafeArray::EmptyVariants();
  // OnConnection takes the address of an array pointer, so a local copy is lent to it while
  // `custom` remains the owner.
  SAFEARRAY* arr = custom.get();
  return ext->OnConnection(app, office::ext_cm_Startup, nullptr, &arr);
}

std::wstring CustomUI(IDispatch* connect) {
  com::Ptr<office::IRibbonExtensibility> ribbon;
  connect->QueryInterface(office::IID_IRibbonExtensibility, ribbon.put_void());
  // Failures become readable text instead of an abort, so that a comparison in the caller shows
  // which step went wrong.
  if (!ribbon) return L"(no IRibbonExtensibility)";
  com::Bstr id(L"Microsoft.Excel.Workbook"), xml;
  if (FAILED(ribbon->GetCustomUI(id.get(), xml.put()))) return L"(failed)";
  return xml.str();
}

std::wstring Today() {
  wchar_t buf[32];
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Spells the date independently of the code under test, with zero padding: 7 March 2024 becomes
  // 2024-03-07.
  swprintf(buf, 32, L"%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  return buf;
}

TEST_CASE("connection on a ribbon host: sink listening, label of today, no menu") {
  Host host(L"12.0");
  {
    com::Ptr<IDispatch> c = New(shell::kClsidConnect);
    REQUIRE_EQ(ConnectTo(c.get(), host.application()), S_OK);
    const std::vector<testhost::Call> version = host.calls_to(L"Application.Version");
    REQUIRE_EQ(version.size(), size_t(1));
    CHECK_EQ(version[0].lcid, LCID(1033));
    CHECK_EQ(host.application_sinks(), 1);
    // Building the classic menu starts from the host's command bars, so no call to them shows that
    // the menu was skipped.
    CHECK_EQ(CallsTo(host, L"Application.CommandBars"), size_t(0));
    const std::wstring xml = CustomUI(c.get());
    // The search starts at the space after the weekday, because the weekday's name depends on the
    // user's language.
    CHECK(xml.find(L" " + Today() + L"   《Halvery》上市") != std::wstring::npos);
    // The ribbon id differs between the two calls, "anything" here and a workbook id in
    // CustomUI(), and must not influence the XML.
    CHECK_EQ(U8(xml), U8(CallByName(c.get(), L"IRibbonExtensibility_GetCustomUI", DISPATCH_METHOD,
                                    {com::Variant::Str(L"anything")}).value.AsString()));

    // Xlb is a cbEvents pointed at the application; xlapp is the application.
    Result xlb = CallByName(c.get(), L"Xlb", DISPATCH_PROPERTYGET);
    REQUIRE(xlb.value.vt() == VT_DISPATCH && xlb.value.get().pdispVal);
    com::Ptr<IUnknown> sink_itf;
    CHECK(SUCCEEDED(xlb.value.get().pdispVal->QueryInterface(shell::kIidCbEvents, sink_itf.put_void())));
    Result xlapp = CallByName(c.get(), L"xlapp", DISPATCH_PROPERTYGET);
    CHECK(xlapp.value.vt() == VT_DISPATCH && xlapp.value.get().pdispVal == host.application());

    // A second connection reuses the sink and leaves one connection.
    CHECK_EQ(ConnectTo(c.get(), host.application()), S_OK);
    CHECK_EQ(host.application_sinks(), 1);
    // Two Advise calls with one sink left mean that setting the application again dropped the
    // first connection before or after making the second. Without that, each workbook close would
    // be reported twice.
    CHECK_EQ(CallsTo(host, L"Application.Advise"), size_t(2));

    // Before-close: Cancel is never touched; other events are ignored.
    testhost::EventResult closed = host.CloseWorkbook(L"Book1");
    CHECK_EQ(closed.sinks, 1);
    CHECK_EQ(closed.hr, S_OK);
    CHECK(!closed.cancel);
    testhost::EventResult opened = host.NewWorkbook(L"Book2");
    CHECK_EQ(opened.sinks, 1);
    CHECK_EQ(opened.hr, S_OK);
  }
  // Connect gone: its sink is disconnected and every reference given back.
  CHECK_EQ(host.application_sinks(), 0);
  CHECK_EQ(CallsTo(host, L"Application.Unadvise"), CallsTo(host, L"Application.Advise"));
  CheckReleased(host);
}

TEST_CASE("connection failures come back as HRESULT with error info; earlier steps stay") {
  {
    Host other(L"12.0");
    other.set_excel_interface(false);
    com::Ptr<IDispatch> c = New(shell::kClsidConnect);
    // Error info belongs to the thread and may linger from an earlier call. Clearing it ensures
    // that the text read below comes from this connection.
    SetErrorInfo(0, nullptr);
    CHECK_EQ(ConnectTo(c.get(), other.application()), E_NOINTERFACE);
    CHECK(testhost::TakeErrorInfo().description.find(L"Application") != std::wstring::npos);
    CHECK_EQ(CallsTo(other, L"Application.Advise"), size_t(0));
    CHECK_EQ(ConnectTo(c.get(), nullptr), E_NOINTERFACE);
    Result xlb = CallByName(c.get(), L"Xlb", DISPATCH_PROPERTYGET);
    // OnConnect rejects the application before it creates the sink, so Xlb is still null.
    CHECK(xlb.value.vt() == VT_DISPATCH && xlb.value.get().pdispVal == nullptr);  // no sink
    c.reset();
    CheckReleased(other);
  }
  // None of these parses as a number; "12.0.1" fails on its second dot. The version is read last
  // in OnConnect, after the sink and the label are in place, which is why both are expected to
  // survive the failure.
  for (const wchar_t* version : {L"abc", L"", L"12.0.1"}) {
    Host host(version);
    com::Ptr<IDispatch> c = New(shell::kClsidConnect);
    SetErrorInfo(0, nullptr);
    HRESULT hr = ConnectTo(c.get(), host.application());
    CHECK_EQ(hr, DISP_E_TYPEMISMATCH);
    CHECK(testhost::TakeErrorInfo().description.find(L"version") != std::wstring::npos);
    CHECK_EQ(host.application_sinks(), 1);  // the sink stays listening
    CHECK(CustomUI(c.get()).find(Today()) != std::wstring::npos);  // the label stays
    c.reset();
    CHECK_EQ(host.application_sinks(), 0);
    CheckReleased(host);
  }
}

TEST_CASE("the module stays loaded while any of its objects lives") {
  REQUIRE(Dll().can_unload);
  // This also covers the tests before it: one object of theirs still alive would turn the answer
  // into S_FALSE.
  CHECK_EQ(Dll().can_unload(), S_OK);
  Host host(L"12.0");
  com::Ptr<IDispatch> c = New(shell::kClsidConnect);
  CHECK_EQ(Dll().can_unload(), S_FALSE);
  REQUIRE_EQ(ConnectTo(c.get(), host.application()), S_OK);
  Result xlb = CallByName(c.get(), L"Xlb", DISPATCH_PROPERTYGET);
  c.reset();
  CHECK_EQ(Dll().can_unload(), S_FALSE);  // the sink handed out still lives, and listens
  CHECK_EQ(host.application_sinks(), 1);
  // Replacing the variant drops the last reference to the sink, which must then disconnect from
  // the application and release the module.
  xlb.value = com::Variant();
  CHECK_EQ(host.application_sinks(), 0);
  CHECK_EQ(Dll().can_unload(), S_OK);

  com::Ptr<IClassFactory> factory;
  REQUIRE(SUCCEEDED(Dll().get_class(shell::kClsidCbEvents, IID_IClassFactory, factory.put_void())));
  // The lock counts for the module, not for this factory: it outlives the factory's release, and a
  // second factory object can undo it.
  factory->LockServer(TRUE);
  factory.reset();
  CHECK_EQ(Dll().can_unload(), S_FALSE);
  REQUIRE(SUCCEEDED(Dll().get_class(shell::kClsidCbEvents, IID_IClassFactory, factory.put_void())));
  factory->LockServer(FALSE);
  factory.reset();
  CHECK_EQ(Dll().can_unload(), S_OK);
  // An interface id is not a class id, even one that the module itself registers, so no factory is
  // given out for it.
  CHECK_EQ(Dll().get_class(shell::kIidConnect, IID_IClassFactory, factory.put_void()), CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
