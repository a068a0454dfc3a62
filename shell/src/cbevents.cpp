#include "cbevents.h"

#include "com/call.h"
#include "com/handles.h"
#include "com/office.h"
#include "com/type_info.h"
#include "object.h"
#include "wren_client/effects.h"
#include "core/commands.h"
#include "shell/identity.h"
#include "shell/interfaces.h"

namespace shell {
namespace {

const wchar_t kSource[] = L"Corvane.cbEvents";

// The object the application's connection point holds. It does not own cbEvents;
// cbEvents unadvises it and cuts it off when it goes away.
class AppEventsSink final : public EventSink<AppEventsSink> {
 public:
  void Disconnect() { live_ = false; }

  static const IID& EventsIid() { return office::DIID_AppEvents; }

  // WorkbookBeforeClose(Wb, Cancel) closes the overlay; neither argument is touched.
  // Every other event is ignored.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO* excep,
                                   UINT* arg_err) override {
    if (!live_ || id != office::kDispidWorkbookBeforeClose) return S_OK;
    return com::InvokeFirewall(kSource, excep, arg_err, [] { wren_client::CloseAnimation(); });
  }

 private:
  bool live_ = true;
};

class CbEvents final : public Object<CbEvents, com::TableDispatch<CbEvents, ICbEvents>, ISupportErrorInfo> {
 public:
  CbEvents() : sink_(com::Ptr<AppEventsSink>::attach(new AppEventsSink)) {}

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == kIidCbEvents ? S_OK : S_FALSE;
  }

  // IDispatch
  static const wchar_t* Source() { return kSource; }
  static const com::DispatchTable& Table(com::Face<ICbEvents>) {
    static const com::DispatchTable table({
#define COM_DUAL_CLASS CbEvents
#include "com/dual/table.inc"
#include "shell/cbevents_members.def"
#undef COM_DUAL_CLASS
    });
    return table;
  }

  // xlApp2, called by name or through the vtable: read, or set by reference.
  void CallxlApp2(com::Invocation& call) {
    if (call.putting()) return SetApplication(call.args().ValueDispatch());
    call.Return(com::Variant::Dispatch(app_.get()));
  }

  // _cbEvents: each slot runs its member's handler.
#define COM_DUAL_BASE com::TableDispatch<CbEvents, ICbEvents>
#include "com/dual/slots.inc"
#include "shell/cbevents_members.def"
#undef COM_DUAL_BASE

 private:
  ~CbEvents() override {
    cookie_.reset();
    sink_->Disconnect();
  }

  // Listens to Excel's Application `value` from now on (nothing for null). The new connection is made
  // before the old one is dropped, so a failure leaves the sink as it was.
  void SetApplication(IDispatch* value) {
    com::Ptr<IDispatch> app =
        com::QueryOrThrow(value, office::IID_ExcelApplication, DISP_E_TYPEMISMATCH, L"xlApp2 takes Excel's Application");
    com::AdviseCookie cookie;
    if (app)
      cookie = com::AdviseCookie::Advise(app.get(), office::DIID_AppEvents, static_cast<IDispatch*>(sink_.get()));
    cookie_ = std::move(cookie);
    app_ = std::move(app);
  }

  com::Ptr<IDispatch> app_;
  com::Ptr<AppEventsSink> sink_;
  com::AdviseCookie cookie_;
};

}  // namespace

com::Ptr<IDispatch> NewCbEvents() {
  return com::Ptr<IDispatch>::attach(static_cast<ICbEvents*>(new CbEvents));
}

}  // namespace shell
