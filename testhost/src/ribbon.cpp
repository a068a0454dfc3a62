// The control a ribbon passes to its callbacks.
#include "com/office.h"
#include "objects.h"

namespace testhost {
namespace {

// Can be called in two ways: by name, through Fake and the member table, or through the vtable of
// the embedded Face. Both read the same id_ and share one reference count, that of the outer
// object.
class RibbonControl : public Fake {
 public:
  RibbonControl(Core* core, std::wstring id)
      : Fake(core, L"RibbonControl",
             {{L"Id", 1, kGet, {}, 0, Method<&RibbonControl::Id>},
              {L"Context", 2, kGet, {}, 0, Method<&RibbonControl::Context>},
              {L"Tag", 3, kGet, {}, 0, Method<&RibbonControl::Tag>}}),
        id_(std::move(id)) {
    // Every method of Face goes through outer, so this must be set before the face is handed out.
    face_.outer = this;
  }
  std::wstring Name() const override { return L"RibbonControl \"" + id_ + L"\""; }
  // The face lies inside this object at an address of its own, so a pointer to it has to be
  // recognised in addition to those Fake knows.
  bool Owns(const void* p) const override { return Fake::Owns(p) || p == &face_; }
  IDispatch* face() { return &face_; }

 protected:
  void* Extra(REFIID iid) override { return iid == office::IID_IRibbonControl ? &face_ : nullptr; }

 private:
  // The members by name.
  void Id(com::Invocation& call) { call.Return(com::Variant::Str(id_)); }
  void Context(com::Invocation& call) { call.Return(com::Variant::Dispatch(core_->app->dispatch())); }
  void Tag(com::Invocation& call) { call.Return(com::Variant::Str(L"")); }

  // The typed face: IRibbonControl's own methods, IDispatch forwarded.
  struct Face : office::IRibbonControl {
    RibbonControl* outer = nullptr;
    // The three interfaces the face can serve are answered with the face itself; anything else is
    // left to the outer object.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
      if (iid == office::IID_IRibbonControl || iid == IID_IDispatch || iid == IID_IUnknown) {
        if (!out) return E_POINTER;
        *out = this;
        // The face has no count of its own; a reference to it keeps the whole object alive.
        outer->AddRef();
        return S_OK;
      }
      return outer->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return outer->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer->Release(); }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { return outer->GetTypeInfoCount(n); }
    STDMETHODIMP GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return outer->GetTypeInfo(i, l, t); }
    STDMETHODIMP GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
      return outer->GetIDsOfNames(r, n, c, l, d);
    }
    // Late-bound calls made on the face end up in the member table and its handlers. The typed
    // getters below bypass that path, so they record themselves, marked "get (vtable)".
    STDMETHODIMP Invoke(DISPID id, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                        UINT* a) override {
      return outer->Invoke(id, r, l, f, p, v, e, a);
    }
    STDMETHODIMP get_Id(BSTR* id) override { return Text(L"Id", outer->id_, id); }
    STDMETHODIMP get_Context(IDispatch** context) override {
      return com::Firewall(L"RibbonControl", [&] {
        // Checked before recording, so a call without a result slot adds no entry here with S_OK.
        if (!context) throw com::Error(E_POINTER, L"No result slot");
        outer->core_->Record({outer->Name(), L"RibbonControl", L"Context", L"get (vtable)", {}, 0, S_OK});
        *context = outer->core_->app->dispatch();
        (*context)->AddRef();
      });
    }
    STDMETHODIMP get_Tag(BSTR* tag) override { return Text(L"Tag", L"", tag); }
    HRESULT Text(const wchar_t* member, const std::wstring& value, BSTR* out) {
      return com::Firewall(L"RibbonControl", [&] {
        if (!out) throw com::Error(E_POINTER, L"No result slot");
        outer->core_->Record({outer->Name(), L"RibbonControl", member, L"get (vtable)", {}, 0, S_OK});
        *out = SysAllocStringLen(value.data(), UINT(value.size()));
        if (!*out) throw std::bad_alloc();
      });
    }
  };

  std::wstring id_;
  Face face_;
};

}  // namespace

IDispatch* Host::NewRibbonControl(const std::wstring& id) {
  // Returns the typed face, not the plain dispatch pointer, and adds no reference for the caller.
  return static_cast<RibbonControl*>(core_->Make<RibbonControl>(id))->face();
}

}  // namespace testhost
