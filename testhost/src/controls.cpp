#include "controls.h"

#include "objects.h"

namespace testhost {

// ---- Any control ------------------------------------------------------------------------

std::vector<com::Member> EmbeddedControl::Members() {
  // Ids run from 1 in list order, so Playing, Movie and EmbedMovie get 1, 2 and 3 as in
  // FlashControl. No argument is required, which lets one entry serve as property and as method.
  std::vector<com::Member> m;
  DISPID id = 1;
  for (const wchar_t* n : {L"Playing", L"Movie", L"EmbedMovie", L"Loop", L"Menu", L"Quality", L"ScaleMode",
                           L"WMode", L"BGColor", L"Navigate", L"Navigate2", L"Busy", L"ReadyState", L"Document",
                           L"Silent", L"Refresh", L"Stop", L"Width", L"Height"})
    m.push_back({n, id++, kGet | kPut | kMethod, {L"Arg1", L"Arg2", L"Arg3", L"Arg4", L"Arg5"}, 0,
                 Method<&EmbeddedControl::Property>});
  return m;
}

EmbeddedControl::EmbeddedControl(Core* core, std::wstring owner)
    : EmbeddedControl(core, L"EmbeddedControl", std::move(owner), Members()) {}

EmbeddedControl::EmbeddedControl(Core* core, std::wstring type, std::wstring owner, std::vector<com::Member> members)
    : Fake(core, std::move(type), std::move(members)), owner_(std::move(owner)) {}

void EmbeddedControl::Property(com::Invocation& call) {
  const com::CallArgs& a = call.args();
  const wchar_t* name = call.member().name;
  if (call.putting()) {
    // The text is kept, not the value, so an object put here is not held alive by the control.
    values[name] = core_->Text(*a.value());
  } else if (call.flags() & kMethod && a.has(0)) {
    // Only the first argument is kept. A call flagged as both method and get counts as a get when
    // it has no argument.
    values[name] = core_->Text(*a[0]);
  } else {
    // A member that was not given a value yet returns nothing, and the lookup does not add an
    // entry for it.
    auto it = values.find(name);
    if (it != values.end()) call.Return(com::Variant::Str(it->second));
  }
}

// ---- Shockwave Flash --------------------------------------------------------------------

FlashControl::FlashControl(Core* core, std::wstring owner, std::wstring type)
    : EmbeddedControl(core, std::move(type), std::move(owner),
                      {{L"Playing", 1, kGet | kPut, {}, 0, Method<&FlashControl::Property>},
                       {L"Movie", 2, kGet | kPut, {}, 0, Method<&FlashControl::Property>},
                       {L"EmbedMovie", 3, kGet | kPut, {}, 0, Method<&FlashControl::Property>}}) {}

// ---- The web browser and its document ---------------------------------------------------

HtmlDocument::HtmlDocument(Core* core, std::wstring owner)
    : Fake(core, L"HTMLDocument",
           {{L"open", 1, kMethod, {L"url", L"name", L"features", L"replace"}, 0, Method<&HtmlDocument::Open>},
            {L"writeln", 2, kMethod, {L"text"}, 1, Method<&HtmlDocument::WriteLine>},
            {L"write", 3, kMethod, {L"text"}, 1, Method<&HtmlDocument::Write>},
            {L"close", 4, kMethod, {}, 0, Method<&HtmlDocument::Close>}}),
      owner_(std::move(owner)) {}

// Opening starts the page anew.
void HtmlDocument::Open(com::Invocation& call) {
  // The count survives reopening, while the page's lines do not.
  ++opens;
  lines.clear();
  line_open_ = false;
  closed = false;
  call.Return(com::Variant::Dispatch(dispatch()));
}

void HtmlDocument::WriteLine(com::Invocation& call) {
  std::wstring text = call.args().String(0);
  // Finishes a line begun by Write: write "a", writeln "b", writeln "c" gives the lines "ab" and
  // "c".
  if (line_open_) lines.back() += text;
  else lines.push_back(text);
  line_open_ = false;
}

void HtmlDocument::Write(com::Invocation& call) {
  std::wstring text = call.args().String(0);
  // An open line implies that lines is not empty, since the flag is set only after text was stored
  // and Open resets both together.
  if (line_open_) lines.back() += text;
  else lines.push_back(text);
  line_open_ = true;
}

// Only marks the page; its lines stay readable.
void HtmlDocument::Close(com::Invocation&) { closed = true; }

BrowserControl::BrowserControl(Core* core, std::wstring owner)
    : Fake(core, L"WebBrowser",
           {{L"Busy", 1, kGet, {}, 0, Method<&BrowserControl::Busy>},
            {L"Navigate", 2, kMethod, {L"URL", L"Flags", L"TargetFrameName", L"PostData", L"Headers"}, 1,
             Method<&BrowserControl::Navigate>},
            {L"Document", 3, kGet, {}, 0, Method<&BrowserControl::Document>},
            {L"LocationURL", 4, kGet, {}, 0, Method<&BrowserControl::LocationUrl>}}),
      busy_answers(core->browser_busy),
      owner_(std::move(owner)) {
  document = core->Make<HtmlDocument>(owner_);
}

void BrowserControl::Busy(com::Invocation& call) {
  bool busy = false;
  if (!busy_answers.empty()) busy = busy_answers[std::min(size_t(busy_readings), busy_answers.size() - 1)];
  ++busy_readings;
  // What the user does while the add-in waits reaches it as a message.
  if (busy) core_->Post(Core::kWhileBusy);
  call.Return(com::Variant::Bool(busy));
}

void BrowserControl::Navigate(com::Invocation& call) { navigations.push_back(call.args().String(0)); }
void BrowserControl::Document(com::Invocation& call) { call.Return(com::Variant::Dispatch(document->dispatch())); }
void BrowserControl::LocationUrl(com::Invocation& call) {
  // The latest address counts as loaded at once, whatever Busy answers.
  call.Return(com::Variant::Str(navigations.empty() ? L"about:blank" : navigations.back()));
}

}  // namespace testhost
