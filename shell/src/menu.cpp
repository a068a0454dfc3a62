// The classic menu of hosts before the ribbon, and the Click sinks of its buttons.
#include "connect.h"
#include "host/excel.h"
#include "core/commands.h"
#include "core/wide.h"

namespace shell {

using core::Wide;

// Receives a menu button's Click and passes it to Connect. It holds no reference to
// Connect (the button holds the sink, Connect holds the button); Connect cuts it
// off before it goes away.
class ButtonSink final : public EventSink<ButtonSink> {
 public:
  ButtonSink(Connect* owner, int field) : owner_(owner), field_(field) {}
  void Disconnect() { owner_ = nullptr; }

  static const IID& EventsIid() { return office::DIID_CommandBarButtonEvents; }

  // Click(Ctrl, CancelDefault): neither argument is read or changed.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO* excep,
                                   UINT* arg_err) override {
    if (!owner_ || id != office::kDispidButtonClick) return S_OK;
    com::Ptr<IConnect> keep(owner_);  // the command may outlast the host's hold on Connect
    return owner_->OnMenuClick(field_, excep, arg_err);
  }

 private:
  Connect* owner_;
  int field_;
};

MenuField::MenuField() = default;
MenuField::~MenuField() { Reset(); }

void MenuField::Hold(com::Ptr<IDispatch> button, Connect* owner, int field) {
  com::Ptr<ButtonSink> sink = com::Ptr<ButtonSink>::attach(new ButtonSink(owner, field));
  com::AdviseCookie cookie =
      com::AdviseCookie::Advise(button.get(), office::DIID_CommandBarButtonEvents, static_cast<IDispatch*>(sink.get()));
  Reset();
  button_ = std::move(button);
  sink_ = std::move(sink);
  cookie_ = std::move(cookie);
}

void MenuField::Reset() {
  cookie_.reset();
  if (sink_) sink_->Disconnect();
  sink_.reset();
  button_.reset();
}

void Connect::BuildClassicMenu() {
  const com::Ptr<IDispatch> bar = host::WorksheetMenuBar(xlapp_.get());
  const com::Ptr<IDispatch> popup =
      host::AddControl(host::Controls(bar.get()).get(), {office::kControlPopup, core::kMenuPopupBefore, true});
  host::SetCaption(popup.get(), Wide(core::kMenuPopupCaption));
  const com::Ptr<IDispatch> popup_controls = host::Controls(popup.get());

  // The sub-menu is added when the first of its buttons is due, after the buttons
  // that stand above it.
  com::Ptr<IDispatch> submenu_controls;
  for (const core::Command* row : core::CommandsInRibbonOrder()) {
    const core::Command& c = *row;
    if (c.container == core::Container::SubMenu && !submenu_controls) {
      const com::Ptr<IDispatch> submenu = host::AddControl(popup_controls.get(), {office::kControlPopup, 0, true});
      host::SetCaption(submenu.get(), Wide(core::kMenuSubMenuCaption));
      submenu_controls = host::Controls(submenu.get());
    }
    IDispatch* controls = c.container == core::Container::SubMenu ? submenu_controls.get() : popup_controls.get();
    MenuField& field = Field(c.field);
    field.Hold(host::AddControl(controls, {office::kControlButton}), this, c.field);
    host::SetCaption(field.get(), Wide(c.menu_caption));
    if (c.begin_group) host::SetBeginGroup(field.get(), true);
    if (c.style != core::kStyleNotSet) host::SetStyle(field.get(), c.style);
    host::SetFaceId(field.get(), c.face_id);
    host::SetTag(field.get(), Wide(core::MenuTag(c)));
  }
}

}  // namespace shell
