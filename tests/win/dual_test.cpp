// Every dual interface of both modules, as their type libraries describe them: each
// member is called once by name (GetIDsOfNames, IDispatch::Invoke) and once through
// the interface's vtable half (ITypeInfo::Invoke, which calls the slot the type
// library names), each time on a fresh object, and both calls must leave the same
// outcome: code, description, result, by-reference outputs, every readable property
// of the object afterwards, and (for the add-in) what the host and the player saw.
//
// A property is set to a value other than the one it has, so that a type library
// whose rows stand in another order than the vtable's slots sets another property
// than the name says, and the objects differ.
#include <functional>
#include <map>
#include <memory>

#include "com/bstr.h"
#include "com/call.h"
#include "com/ptr.h"
#include "support.h"
#include "testhost/fixture.h"

using fixture::Installation;
using fixture::Session;

namespace {

// One fresh object of an interface, with what it lives in.
struct Subject {
  Subject(std::shared_ptr<void> k, com::Ptr<IUnknown> o) : keep(std::move(k)), object(std::move(o)) {}
  std::shared_ptr<void> keep;  // what the object needs to live (goes last)
  com::Ptr<IUnknown> object;
  IDispatch* object_arg = nullptr;                    // what an object parameter receives (null: Nothing)
  std::function<void(IDispatch*)> settle;             // ends what a call began, before the object is read
  std::function<std::vector<std::wstring>()> traces;  // what a call left outside the object
};
using Maker = std::function<Subject()>;

// The objects the calls touch besides the subject: a movie and a picture to write.
struct Files {
  wrentest::ScratchFolder folder;
  std::wstring movie = folder.Write(L"m.swf", wrentest::MakeMovie({3, 0.25, 40, 30}));
  std::wstring picture = folder.path() + L"\\p.gif";
};

HMODULE Loaded(const std::wstring& path) { return LoadLibraryW(path.c_str()); }

com::Ptr<IUnknown> Create(HMODULE module, const CLSID& clsid) {
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  com::Ptr<IClassFactory> factory;
  com::Ptr<IUnknown> object;
  if (get && SUCCEEDED(get(clsid, IID_IClassFactory, factory.put_void())))
    factory->CreateInstance(nullptr, IID_IUnknown, object.put_void());
  return object;
}

std::wstring Describe(const VARIANT& v) {
  const VARIANT* d = v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? v.pvarVal : &v;
  if (d->vt == VT_DISPATCH || d->vt == VT_UNKNOWN) return d->punkVal ? L"an object" : L"Nothing";
  return testhost::VariantText(*d);
}

// The code of a failed call (EXCEPINFO's when wrapped) and its description, from
// EXCEPINFO or the thread's error info.
std::wstring Failure(HRESULT hr, EXCEPINFO& ei) {
  if (SUCCEEDED(hr)) {
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);
    return L"ok";
  }
  const HRESULT code = hr == DISP_E_EXCEPTION ? ei.scode : hr;
  std::wstring text = ei.bstrDescription ? ei.bstrDescription : L"";
  if (text.empty()) {
    com::Ptr<IErrorInfo> info;
    com::Bstr words;
    if (GetErrorInfo(0, info.put()) == S_OK && info && SUCCEEDED(info->GetDescription(words.put()))) text = words.str();
  }
  SysFreeString(ei.bstrSource);
  SysFreeString(ei.bstrDescription);
  SysFreeString(ei.bstrHelpFile);
  wchar_t hex[16];
  swprintf(hex, 16, L"%08lX", static_cast<unsigned long>(code));
  return std::wstring(L"failed 0x") + hex + L" \"" + text + L"\"";
}

struct Function {
  std::wstring name;
  DISPID id;
  WORD flags;
  std::vector<VARTYPE> params;  // without the result
};

// The functions of an interface's vtable half, in slot order.
std::vector<Function> Functions(ITypeInfo* vtable) {
  std::vector<Function> out;
  TYPEATTR* attr = nullptr;
  if (FAILED(vtable->GetTypeAttr(&attr))) return out;
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FUNCDESC* fd = nullptr;
    if (FAILED(vtable->GetFuncDesc(i, &fd))) continue;
    com::Bstr name;
    vtable->GetDocumentation(fd->memid, name.put(), nullptr, nullptr, nullptr);
    Function f{name.str(), fd->memid, DISPATCH_METHOD, {}};
    switch (fd->invkind) {
      case INVOKE_PROPERTYGET: f.flags = DISPATCH_PROPERTYGET; break;
      case INVOKE_PROPERTYPUT: f.flags = DISPATCH_PROPERTYPUT; break;
      case INVOKE_PROPERTYPUTREF: f.flags = DISPATCH_PROPERTYPUTREF; break;
      default: break;
    }
    for (SHORT p = 0; p < fd->cParams; ++p) {
      const ELEMDESC& e = fd->lprgelemdescParam[p];
      if (e.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) continue;
      VARTYPE vt = e.tdesc.vt;
      if (vt == VT_PTR && e.tdesc.lptdesc) vt = VT_BYREF | e.tdesc.lptdesc->vt;
      f.params.push_back(vt);
    }
    out.push_back(f);
    vtable->ReleaseFuncDesc(fd);
  }
  vtable->ReleaseTypeAttr(attr);
  return out;
}

com::Ptr<IDispatch> ByName(IUnknown* object) {
  com::Ptr<IDispatch> d;
  object->QueryInterface(IID_IDispatch, d.put_void());
  return d;
}

// Reads `name` by name; "" when it cannot be read.
std::wstring Read(IDispatch* d, const std::wstring& name, com::Variant* value = nullptr) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR n = const_cast<LPOLESTR>(name.c_str());
  if (FAILED(d->GetIDsOfNames(IID_NULL, &n, 1, 1033, &id))) return L"";
  DISPPARAMS none{};
  EXCEPINFO ei{};
  com::Variant v;
  const HRESULT hr = d->Invoke(id, IID_NULL, 1033, DISPATCH_PROPERTYGET, &none, v.receive(), &ei, nullptr);
  const std::wstring f = Failure(hr, ei);
  if (FAILED(hr)) return f;
  if (value) *value = v;
  return Describe(v.get());
}

// Arguments for one call, owned; by-reference ones point into `targets`.
struct Arguments {
  std::vector<VARIANT> values;  // in declaration order
  std::vector<com::Bstr> texts;
  std::vector<std::unique_ptr<VARIANT>> targets;
  std::vector<std::unique_ptr<BSTR>> text_targets;

  ~Arguments() {
    for (auto& t : targets) VariantClear(t.get());
    for (auto& t : text_targets) SysFreeString(*t);
  }
  std::wstring Outputs() const {
    std::wstring out;
    for (const auto& t : targets) out += L" out " + Describe(*t);
    for (const auto& t : text_targets) out += L" text " + std::wstring(*t ? *t : L"");
    return out;
  }
};

// A property's new value: other than `current`; a method's argument: fixed by type.
void Fill(Arguments& a, const Function& f, const Subject& s, const Files& files, const com::Variant& current) {
  const bool put = f.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  size_t text_index = 0;
  for (VARTYPE vt : f.params) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
      case VT_BSTR:
        a.texts.emplace_back(text_index++ == 0 ? files.movie : files.picture);
        v.bstrVal = a.texts.back().get();
        break;
      case VT_BOOL: v.boolVal = put && current.vt() == VT_BOOL && !current.AsBool() ? VARIANT_TRUE : VARIANT_FALSE; break;
      case VT_I2: v.iVal = 0; break;
      case VT_I4: v.lVal = put && current.vt() == VT_I4 ? current.AsLong() + 2 : 2; break;
      case VT_R8: v.dblVal = put && current.vt() == VT_R8 ? current.AsDouble() + 2 : 2; break;
      case VT_DISPATCH: v.pdispVal = s.object_arg; break;
      case VT_BYREF | VT_BSTR:
        a.text_targets.push_back(std::make_unique<BSTR>(SysAllocString(files.movie.c_str())));
        v.pbstrVal = a.text_targets.back().get();
        break;
      case VT_BYREF | VT_VARIANT:
        a.targets.push_back(std::make_unique<VARIANT>());
        VariantInit(a.targets.back().get());
        v.pvarVal = a.targets.back().get();
        break;
      default: v.vt = VT_EMPTY; break;
    }
    a.values.push_back(v);
  }
}

enum class Way { ByName, Vtable };

bool Ascii(const std::wstring& s) {
  for (wchar_t c : s)
    if (c > 127) return false;
  return true;
}

// Calls `f` one way on a fresh object and describes everything it left.
std::wstring Outcome(const Maker& make, ITypeInfo* vtable_info, const IID& iid, const std::vector<Function>& all,
                     const Function& f, Way way, const Files& files) {
  Subject s = make();
  REQUIRE(s.object);
  com::Ptr<IDispatch> d = ByName(s.object.get());
  REQUIRE(d);
  com::Variant current;
  if (f.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) Read(d.get(), f.name, &current);
  Arguments a;
  Fill(a, f, s, files, current);
  std::vector<VARIANT> rg(a.values.rbegin(), a.values.rend());  // last first
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{rg.empty() ? nullptr : rg.data(), nullptr, UINT(rg.size()), 0};
  if (f.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  if (s.traces) s.traces();  // what the object's making left
  com::Variant result;
  EXCEPINFO ei{};
  UINT arg_err = 0;
  HRESULT hr = E_FAIL;
  SetErrorInfo(0, nullptr);
  if (way == Way::ByName) {
    // The type library's names read back in its locale's code page (1033), so that
    // names in other scripts do not come back as written: those members are called
    // by their dispatch id (addin_members_test calls them by name).
    DISPID id = f.id;
    if (Ascii(f.name)) {
      LPOLESTR n = const_cast<LPOLESTR>(f.name.c_str());
      REQUIRE_EQ(d->GetIDsOfNames(IID_NULL, &n, 1, 1033, &id), S_OK);
      CHECK_EQ(id, f.id);
    }
    hr = d->Invoke(id, IID_NULL, 1033, f.flags, &params, result.receive(), &ei, &arg_err);
  } else {
    com::Ptr<IUnknown> itf;
    REQUIRE_EQ(s.object->QueryInterface(iid, itf.put_void()), S_OK);
    hr = vtable_info->Invoke(itf.get(), f.id, f.flags, &params, result.receive(), &ei, &arg_err);
  }
  std::wstring text = Failure(hr, ei) + L" result " + Describe(result.get()) + a.Outputs() + L"\n";
  if (s.settle) s.settle(d.get());
  for (const Function& g : all)
    if (g.flags == DISPATCH_PROPERTYGET && g.params.empty()) text += L"  " + g.name + L" " + Read(d.get(), g.name) + L"\n";
  if (s.traces)
    for (const std::wstring& line : s.traces()) text += L"  " + line + L"\n";
  return text;
}

// Runs every function of every dual interface in the type library of `module`; each
// interface must have its maker.
void CheckModule(const std::wstring& module, const std::map<std::wstring, Maker>& makers, const Files& files) {
  com::Ptr<ITypeLib> lib;
  REQUIRE_EQ(LoadTypeLibEx(module.c_str(), REGKIND_NONE, lib.put()), S_OK);
  int duals = 0;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    com::Ptr<ITypeInfo> info;
    TYPEATTR* attr = nullptr;
    if (FAILED(lib->GetTypeInfo(i, info.put())) || FAILED(info->GetTypeAttr(&attr))) continue;
    const bool dual = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
    const IID iid = attr->guid;
    info->ReleaseTypeAttr(attr);
    if (!dual) continue;
    ++duals;
    com::Bstr name;
    info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
    const std::string label = testhost::U8(name.str());
    auto maker = makers.find(name.str());
    if (!CHECK(maker != makers.end())) {
      testkit::note(label + " has no maker in this test");
      continue;
    }
    HREFTYPE ref = 0;
    com::Ptr<ITypeInfo> vtable;
    REQUIRE_EQ(info->GetRefTypeOfImplType(-1, &ref), S_OK);
    REQUIRE_EQ(info->GetRefTypeInfo(ref, vtable.put()), S_OK);
    const std::vector<Function> functions = Functions(vtable.get());
    CHECK(!functions.empty());
    for (const Function& f : functions) {
      const std::wstring by_name = Outcome(maker->second, vtable.get(), iid, functions, f, Way::ByName, files);
      const std::wstring by_vtable = Outcome(maker->second, vtable.get(), iid, functions, f, Way::Vtable, files);
      if (!CHECK_EQ(testhost::U8(by_vtable), testhost::U8(by_name)))
        testkit::note(label + "." + testhost::U8(f.name) + " (flags " + std::to_string(f.flags) + ")");
    }
  }
  CHECK(duals > 0);
}

// Strips the run's own folders from a journal line.
std::wstring Plain(std::wstring line, const std::wstring& folder, const std::wstring& scratch) {
  for (const std::wstring* f : {&folder, &scratch})
    for (size_t at; !f->empty() && (at = line.find(*f)) != std::wstring::npos;) line.replace(at, f->size(), L"<dir>");
  return line;
}

}  // namespace

TEST_CASE("every member of the player's dual interfaces does the same by name and through the vtable") {
  const std::wstring path = testhost::WindowsPath(TESSALY_PLAYER_MODULE);
  HMODULE wren = Loaded(path);
  REQUIRE(wren);
  Files files;
  const CLSID kCoReelix = {0x9A3F5D41, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
  const CLSID kMovie = {0x9A3F5D43, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
  const CLSID kGif = {0x9A3F5D45, 0x7B2C, 0x4E61, {0xA8, 0xD4, 0x3C, 0x5E, 0x7F, 0x9B, 0x1A, 0x02}};
  auto call = [](IDispatch* d, const wchar_t* name) { wrentest::Call(d, name, {}); };
  std::map<std::wstring, Maker> makers;
  makers[L"_CoReelix"] = [&] {
    Subject s{nullptr, Create(wren, kCoReelix)};
    s.settle = [&](IDispatch* d) { call(d, L"CloseFlash"); };
    return s;
  };
  makers[L"_Movie"] = [&] {
    // With a movie, stopped: its frame stays where a call puts it.
    Subject s{nullptr, Create(wren, kMovie)};
    com::Ptr<IDispatch> d = ByName(s.object.get());
    if (d) {
      com::Put(d.get(), L"Movie", com::Variant::Str(files.movie));
      com::Put(d.get(), L"Playing", com::Variant::Bool(false));
    }
    return s;
  };
  makers[L"_GifConverter"] = [&] {
    Subject s{nullptr, Create(wren, kGif)};
    s.settle = [&](IDispatch* d) {
      call(d, L"Finish");
      DeleteFileW(files.picture.c_str());
    };
    return s;
  };
  CheckModule(path, makers, files);
  wrentest::CloseFlash();
}

TEST_CASE("every member of the add-in's dual interfaces does the same by name and through the vtable") {
  fixture::RequireAddin();
  Files files;
  HMODULE addin = Loaded(fixture::AddinModule());
  REQUIRE(addin);
  const CLSID kCbEvents = {0x6E1B7C23, 0x3F4A, 0x4C8E, {0x9B, 0x21, 0x5A, 0x7D, 0x0C, 0x3E, 0x8F, 0x01}};
  std::map<std::wstring, Maker> makers;
  makers[L"_cbEvents"] = [&] { return Subject{nullptr, Create(addin, kCbEvents)}; };
  makers[L"_Connect"] = [&] {
    // A connected add-in in a host of its own, with the recording player.
    struct World {
      Installation inst;
      testhost::RecordingPlayer player{fixture::PlayerModule()};
      Session session;
      ~World() { session.End(); }
    };
    auto w = std::make_shared<World>();
    REQUIRE(w->player.ok());
    REQUIRE(w->session.Start().ok());
    Subject s{w, com::Ptr<IUnknown>(w->session.addin.addin())};
    s.object_arg = w->session.host.application();
    World* world = w.get();
    const std::wstring scratch = files.folder.path();
    s.traces = [world, scratch] {
      std::vector<std::wstring> lines;
      for (const testhost::Call& c : world->session.host.journal())
        lines.push_back(Plain(c.Text(), world->inst.folder(), scratch));
      for (const std::wstring& line : world->player.journal()) lines.push_back(Plain(line, world->inst.folder(), scratch));
      for (const testhost::MessageBox& b : world->session.messages()) lines.push_back(b.title + L": " + b.prompt);
      world->session.host.clear_journal();
      world->player.Reset();
      return lines;
    };
    return s;
  };
  CheckModule(fixture::AddinModule(), makers, files);
}
