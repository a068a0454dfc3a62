// The controls embedded in the active sheet, as OLEObject.Object gives them: a
// recording Shockwave Flash control, a recording web browser with its HTML document,
// and a control of any other class that keeps whatever is given to it.
#pragma once

#include <map>

#include "core.h"

namespace testhost {

// Any member of a control of another class: a put, or a method with an argument,
// keeps the value under the member's name; a get gives it back.
class EmbeddedControl : public Fake {
 public:
  EmbeddedControl(Core* core, std::wstring owner);
  std::wstring Name() const override { return L"Control of " + owner_; }
  std::map<std::wstring, std::wstring> values;  // journal text of each member's last value

 protected:
  EmbeddedControl(Core* core, std::wstring type, std::wstring owner, std::vector<com::Member> members);
  void Property(com::Invocation& call);
  std::wstring owner_;

 private:
  static std::vector<com::Member> Members();
};

// The Shockwave Flash control: Playing, Movie and EmbedMovie, read and written.
class FlashControl : public EmbeddedControl {
 public:
  // `type`: ShockwaveFlash, or ReelixMovie for our own movie control, which takes
  // the same three properties.
  FlashControl(Core* core, std::wstring owner, std::wstring type = L"ShockwaveFlash");
  std::wstring Name() const override { return type() + L" of " + owner_; }
};

// The browser's HTML document: open, writeln, write and close, with the page kept
// line by line.
class HtmlDocument : public Fake {
 public:
  HtmlDocument(Core* core, std::wstring owner);
  std::wstring Name() const override { return L"HTMLDocument of " + owner_; }
  std::vector<std::wstring> lines;  // one per writeln; write continues the last line
  int opens = 0;
  bool closed = false;

 private:
  void Open(com::Invocation& call);
  void WriteLine(com::Invocation& call);
  void Write(com::Invocation& call);
  void Close(com::Invocation& call);

  std::wstring owner_;
  bool line_open_ = false;  // the last write had no line end
};

// The web browser control: Busy answers as scripted (Host::set_browser_busy),
// Navigate keeps the address, Document is the page's document.
class BrowserControl : public Fake {
 public:
  BrowserControl(Core* core, std::wstring owner);
  std::wstring Name() const override { return L"WebBrowser of " + owner_; }
  HtmlDocument* document;
  std::vector<bool> busy_answers;  // in order; the last one repeats; none: idle
  int busy_readings = 0;
  std::vector<std::wstring> navigations;

 private:
  void Busy(com::Invocation& call);
  void Navigate(com::Invocation& call);
  void Document(com::Invocation& call);
  void LocationUrl(com::Invocation& call);

  std::wstring owner_;
};

}  // namespace testhost
