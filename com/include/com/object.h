// Building blocks of a module's COM objects: reference counting that holds the
// module (their type information: com/type_info.h).
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ole2.h>

#include <atomic>
#include <type_traits>

#include "com/dispatch.h"
#include "com/server.h"

namespace com {

// Reference count and module lock of one object, which starts with one reference,
// and its QueryInterface from the list of interfaces: each listed interface by its
// IID, then the bases it shares with others (IDispatch, IPersist, IOleWindow,
// IViewObject: see AnsweredBase) through the first listed interface derived from
// them, IUnknown through the first one. An object whose IDispatch also stands for a
// dispinterface (an event sink) names it with `static const IID& DispatchIid()`.
template <typename Derived, typename... Interfaces>
class Object : public Interfaces... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if ((... || Exact<Interfaces>(iid, out))) return S_OK;
    if ((... || ThroughBase<Interfaces>(iid, out))) return S_OK;
    if (iid == IID_IUnknown) return First<Interfaces...>(out);
    if constexpr (HasDispatchIid<Derived>::value)
      if (iid == Derived::DispatchIid()) return Hand(static_cast<IDispatch*>(FirstPtr<Interfaces...>()), out);
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    long n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }

 protected:
  Object() = default;
  virtual ~Object() = default;

  // Hands out `itf` (a base of this object) with a new reference.
  template <typename Itf>
  HRESULT Hand(Itf* itf, void** out) {
    *out = itf;
    AddRef();
    return S_OK;
  }

 private:
  template <typename T, typename = void>
  struct HasDispatchIid : std::false_type {};
  template <typename T>
  struct HasDispatchIid<T, std::void_t<decltype(T::DispatchIid())>> : std::true_type {};

  template <typename Entry>
  typename InterfaceOf<Entry>::type* As() {
    return static_cast<typename InterfaceOf<Entry>::type*>(static_cast<Entry*>(this));
  }
  template <typename Entry>
  bool Exact(REFIID iid, void** out) {
    using Itf = typename InterfaceOf<Entry>::type;
    if (iid != IidOf<Itf>::get()) return false;
    Hand(As<Entry>(), out);
    return true;
  }
  template <typename Entry>
  bool ThroughBase(REFIID iid, void** out) {
    using Itf = typename InterfaceOf<Entry>::type;
    return Base<Entry, Itf, IDispatch>(iid, out) || Base<Entry, Itf, IPersist>(iid, out) ||
           Base<Entry, Itf, IOleWindow>(iid, out) || Base<Entry, Itf, IViewObject>(iid, out);
  }
  template <typename Entry, typename Itf, typename B>
  bool Base(REFIID iid, void** out) {
    if constexpr (std::is_base_of_v<B, Itf> && !std::is_same_v<B, Itf>) {
      if (iid != IidOf<B>::get()) return false;
      Hand(static_cast<B*>(As<Entry>()), out);
      return true;
    }
    return false;
  }
  template <typename Entry, typename...>
  typename InterfaceOf<Entry>::type* FirstPtr() {
    return As<Entry>();
  }
  template <typename... E>
  HRESULT First(void** out) {
    return Hand(static_cast<IUnknown*>(FirstPtr<E...>()), out);
  }

  std::atomic<long> refs_{1};
  ModuleLock lock_;
};

}  // namespace com
