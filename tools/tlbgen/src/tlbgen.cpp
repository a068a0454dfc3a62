/*
 * Turns a Library description into a type library file through COM's type-building interfaces.
 * Write sets the library's attributes, then creates the interfaces, each derived from IDispatch
 * and filled by AddFunction, and keeps their type information by name. The coclasses come second
 * because they refer to those interfaces through that map. Saving is the last step, and any
 * failing call throws com::Error before it. WriteMain wraps this with COM initialization and turns
 * exceptions into an exit code.
 */
#include "tlbgen/tlbgen.h"

#include <cstdio>
#include <map>
#include <memory>

#include "com/error.h"
#include "com/ptr.h"

namespace tlbgen {
namespace {

// TYPEDESC trees for by-reference and out-parameter types; they only need to live
// until AddFuncDesc has copied them.
class TypeDescs {
 public:
  // VT_BYREF is replaced by a real pointer node: VT_BYREF | VT_BSTR becomes VT_PTR pointing to
  // VT_BSTR.
  TYPEDESC Value(VARTYPE vt) {
    TYPEDESC t{};
    if (vt & VT_BYREF) return Pointer(vt & ~VT_BYREF);
    t.vt = vt;
    return t;
  }
  // Goes back through Value, so a by-reference type given here yields a pointer to a pointer.
  TYPEDESC Pointer(VARTYPE vt) {
    auto inner = std::make_unique<TYPEDESC>();
    *inner = Value(vt);
    TYPEDESC t{};
    t.vt = VT_PTR;
    // The address stays valid after the move and when keep_ grows, because the node itself is on
    // the heap and only its owner moves.
    t.lptdesc = inner.get();
    keep_.push_back(std::move(inner));
    return t;
  }

 private:
  std::vector<std::unique_ptr<TYPEDESC>> keep_;
};

INVOKEKIND InvokeKind(Kind k) {
  switch (k) {
    case Kind::PropGet: return INVOKE_PROPERTYGET;
    case Kind::PropPut: return INVOKE_PROPERTYPUT;
    case Kind::PropPutRef: return INVOKE_PROPERTYPUTREF;
    case Kind::Method: break;
  }
  return INVOKE_FUNC;
}

std::wstring Step(const std::wstring& what, const std::wstring& name) { return what + L" " + name; }

// `index` is both the function's position in the type and its place in the vtable, so calls must
// run from 0 upwards without gaps. `types` has to outlive AddFuncDesc, since the parameter
// descriptions point into it.
void AddFunction(ICreateTypeInfo* info, UINT index, const Function& f) {
  TypeDescs types;
  std::vector<ELEMDESC> params;
  // The member's own name comes first, then the parameters in order. The casts are there because
  // the COM call takes non-const strings.
  std::vector<LPOLESTR> names{const_cast<LPOLESTR>(f.name.c_str())};
  for (size_t i = 0; i < f.params.size(); ++i) {
    const Param& p = f.params[i];
    ELEMDESC e{};
    e.tdesc = types.Value(p.type);
    e.paramdesc.wParamFlags = PARAMFLAG_FIN;
    if (p.optional) e.paramdesc.wParamFlags |= PARAMFLAG_FOPT;
    params.push_back(e);
    names.push_back(const_cast<LPOLESTR>(p.name.c_str()));
  }
  static const wchar_t kRetval[] = L"result";
  // The result travels as a last pointer parameter because the function itself returns an HRESULT.
  // A VT_BSTR result is described as a pointer to VT_BSTR.
  if (f.result != VT_EMPTY) {
    ELEMDESC e{};
    e.tdesc = types.Pointer(f.result);
    e.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    params.push_back(e);
    names.push_back(const_cast<LPOLESTR>(kRetval));
  }

  FUNCDESC fd{};
  fd.memid = f.id;
  fd.funckind = FUNC_PUREVIRTUAL;
  fd.invkind = InvokeKind(f.kind);
  fd.callconv = CC_STDCALL;
  fd.cParams = short(params.size());
  fd.cParamsOpt = 0;  // optional VARIANTs are marked per parameter
  fd.lprgelemdescParam = params.empty() ? nullptr : params.data();
  // A byte offset past IDispatch's seven slots. Index 2 gives 9 * 8 = 72 in a 64-bit build and 9 *
  // 4 = 36 in a 32-bit one.
  fd.oVft = short((7 + index) * sizeof(void*));
  fd.elemdescFunc.tdesc.vt = VT_HRESULT;
  com::Check(info->AddFuncDesc(index, &fd), Step(L"AddFuncDesc", f.name).c_str());
  // A property put's value has no name of its own.
  UINT count = UINT(names.size());
  // A put with one parameter collects two names but passes only the member's. This relies on the
  // value being the last parameter.
  if ((f.kind == Kind::PropPut || f.kind == Kind::PropPutRef) && count > 1) --count;
  com::Check(info->SetFuncAndParamNames(index, names.data(), count), Step(L"SetFuncAndParamNames", f.name).c_str());
  if (!f.doc.empty())
    com::Check(info->SetFuncDocString(index, const_cast<LPOLESTR>(f.doc.c_str())), L"SetFuncDocString");
}

// IDispatch's description comes from the system's standard OLE type library, so the new interfaces
// refer to it rather than describe it again.
com::Ptr<ITypeInfo> DispatchInfo() {
  com::Ptr<ITypeLib> stdole;
  com::Check(LoadTypeLib(L"stdole2.tlb", stdole.put()), L"LoadTypeLib stdole2.tlb");
  com::Ptr<ITypeInfo> dispatch;
  com::Check(stdole->GetTypeInfoOfGuid(IID_IDispatch, dispatch.put()), L"IDispatch type information");
  return dispatch;
}

com::Ptr<ICreateTypeInfo> NewInfo(ICreateTypeLib2* lib, const std::wstring& name, TYPEKIND kind, const GUID& guid,
                                  const std::wstring& doc) {
  com::Ptr<ICreateTypeInfo> info;
  com::Check(lib->CreateTypeInfo(const_cast<LPOLESTR>(name.c_str()), kind, info.put()),
             Step(L"CreateTypeInfo", name).c_str());
  com::Check(info->SetGuid(guid), Step(L"SetGuid", name).c_str());
  if (!doc.empty()) com::Check(info->SetDocString(const_cast<LPOLESTR>(doc.c_str())), L"SetDocString");
  return info;
}

}  // namespace

void Write(const Library& lib, const std::wstring& path) {
  com::Ptr<ICreateTypeLib2> tl;
  // The library describes the vtables of this build's bitness: 8-byte slots and the
  // x64 calling convention in a 64-bit module.
#ifdef _WIN64
  const SYSKIND platform = SYS_WIN64;
#else
  const SYSKIND platform = SYS_WIN32;
#endif
  com::Check(CreateTypeLib2(platform, path.c_str(), tl.put()), L"CreateTypeLib2");
  com::Check(tl->SetName(const_cast<LPOLESTR>(lib.name.c_str())), L"SetName");
  com::Check(tl->SetGuid(lib.libid), L"SetGuid");
  com::Check(tl->SetVersion(lib.major, lib.minor), L"SetVersion");
  com::Check(tl->SetLcid(lib.lcid), L"SetLcid");
  if (!lib.doc.empty()) com::Check(tl->SetDocString(const_cast<LPOLESTR>(lib.doc.c_str())), L"SetDocString");

  com::Ptr<ITypeInfo> dispatch = DispatchInfo();
  // Finished interfaces by name, for the coclass loop.
  std::map<std::wstring, com::Ptr<ITypeInfo>> made;
  for (const Interface& itf : lib.interfaces) {
    com::Ptr<ICreateTypeInfo> info = NewInfo(tl.get(), itf.name, TKIND_INTERFACE, itf.iid, itf.doc);
    WORD flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | (itf.hidden ? TYPEFLAG_FHIDDEN : 0);
    com::Check(info->SetTypeFlags(flags), Step(L"SetTypeFlags", itf.name).c_str());
    HREFTYPE base = 0;
    com::Check(info->AddRefTypeInfo(dispatch.get(), &base), L"AddRefTypeInfo IDispatch");
    // Implemented type 0 of an interface is its base. This makes the first seven slots
    // IDispatch's, which the offsets in AddFunction count on.
    com::Check(info->AddImplType(0, base), Step(L"AddImplType", itf.name).c_str());
    for (size_t i = 0; i < itf.functions.size(); ++i) AddFunction(info.get(), UINT(i), itf.functions[i]);
    com::Check(info->LayOut(), Step(L"LayOut", itf.name).c_str());
    // The creating interface cannot be referred to by a coclass, so its ITypeInfo side is stored.
    // A failed query leaves a null entry, which the coclass loop reports like an unknown name.
    made[itf.name] = info.try_query<ITypeInfo>(IID_ITypeInfo);
  }

  for (const CoClass& cc : lib.coclasses) {
    com::Ptr<ICreateTypeInfo> info = NewInfo(tl.get(), cc.name, TKIND_COCLASS, cc.clsid, cc.doc);
    const UINT flags = TYPEFLAG_FCANCREATE | (cc.control ? TYPEFLAG_FCONTROL : 0);
    com::Check(info->SetTypeFlags(flags), Step(L"SetTypeFlags", cc.name).c_str());
    for (size_t i = 0; i < cc.interfaces.size(); ++i) {
      auto it = made.find(cc.interfaces[i]);
      if (it == made.end() || !it->second)
        throw com::Error(E_INVALIDARG, L"Coclass " + cc.name + L" names an unknown interface " + cc.interfaces[i]);
      HREFTYPE ref = 0;
      com::Check(info->AddRefTypeInfo(it->second.get(), &ref), L"AddRefTypeInfo");
      com::Check(info->AddImplType(UINT(i), ref), Step(L"AddImplType", cc.name).c_str());
      // The first listed interface is the one clients get by default, so the order in
      // CoClass::interfaces matters.
      if (i == 0) com::Check(info->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT), L"SetImplTypeFlags");
    }
    com::Check(info->LayOut(), Step(L"LayOut", cc.name).c_str());
  }
  // The library is built in memory until this call writes the file.
  com::Check(tl->SaveAllChanges(), L"SaveAllChanges");
}

int WriteMain(const Library& lib, int argc, wchar_t** argv) {
  if (argc != 2) {
    fwprintf(stderr, L"usage: %ls OUTPUT.tlb\n", argc > 0 ? argv[0] : L"tlbgen");
    return 2;
  }
  // The result is kept because only a successful call, S_FALSE included, may be balanced by
  // CoUninitialize. Write's COM pointers are all released by the time that runs.
  HRESULT init = CoInitialize(nullptr);
  int rc = 0;
  try {
    Write(lib, argv[1]);
  } catch (const com::Error& e) {
    fwprintf(stderr, L"tlbgen: %ls (0x%08lX)\n", e.description().c_str(), static_cast<unsigned long>(e.hr()));
    rc = 1;
  } catch (...) {
    fwprintf(stderr, L"tlbgen: unexpected failure\n");
    rc = 1;
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return rc;
}

}  // namespace tlbgen
