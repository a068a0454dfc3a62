// A substitute for Excel: the Application object and the parts of its object model
// the add-in talks to (command bars and their controls, the active cell, two
// worksheets with their OLE objects and shapes, the selection, the open-file dialog,
// the status bar), with the application events and the command bar buttons' Click
// events.
//
// Every object the host hands out counts its references; a Release below zero is
// recorded as a double release instead of freeing anything. Every call made on any
// object is written to the journal, and any call can be made to fail.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "com/server.h"
#include "com/variant.h"

namespace testhost {

// One call made on a host object.
struct Call {
  std::wstring object;   // the instance, e.g. L"Popup \"Tessaly\""
  std::wstring type;     // the kind of object, e.g. L"Controls"
  std::wstring member;   // e.g. L"Add"
  std::wstring kind;     // get, put, putref, method, advise, unadvise
  std::vector<std::wstring> args;  // in call order; named ones as Name:=value; a put's value last
  LCID lcid = 0;
  HRESULT result = S_OK;
  LONGLONG ticks = 0;  // QueryPerformanceCounter when the call came in
  DWORD thread = 0;    // GetCurrentThreadId of the thread it came in on
  // "Controls.Add method(I4 10, Before:=I4 3)"
  std::wstring Text() const;
};

// Makes a call fail. `target` is "Type.Member" (e.g. L"Controls.Add", L"Application.Advise").
struct Fault {
  std::wstring target;
  int occurrence = 1;               // the n-th matching call fails; 0: every one
  HRESULT hr = DISP_E_EXCEPTION;    // DISP_E_EXCEPTION fills EXCEPINFO; any other code is returned as is
  HRESULT scode = 0x800A03EC;       // the code inside EXCEPINFO
  std::wstring description = L"The host refused the call";
};

// The result of raising an event on the add-in's sinks.
struct EventResult {
  int sinks = 0;               // how many sinks were called
  HRESULT hr = S_OK;           // the first failure
  std::wstring description;    // its EXCEPINFO text
  bool cancel = false;         // the by-reference flag after the calls
};

// One object that still holds references (or was released too often).
struct Outstanding {
  std::wstring name;
  long refs;
  int double_releases;
};

// A picture inserted with Shapes.AddPicture: the arguments as Excel took them and
// the file's bytes, read at once (as Excel embeds the picture during the call).
struct Picture {
  std::wstring name;      // as Excel named it: "Picture 1", "Picture 2", ...
  std::wstring sheet;     // the sheet it went into: "Sheet1" or "Sheet2"
  std::wstring filename;  // as given
  bool link_to_file = false;
  bool save_with_document = false;
  double left = 0, top = 0, width = 0, height = 0;  // as given; -1: the picture's own size
  std::vector<unsigned char> bytes;                 // the file's contents at the call
};

class Core;
class Fake;
class Control;
class OleObject;

class Host {
 public:
  explicit Host(std::wstring version = L"12.0");
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The Application object (borrowed; the host keeps it).
  IDispatch* application() const;
  // The add-in instance object a host passes at connection (a COMAddIn).
  IDispatch* addin_instance() const;

  // Configuration.
  void set_version(std::wstring v);
  const std::wstring& version() const;
  void set_excel_interface(bool offered);  // QI for Excel's Application interface
  void set_open_filename(std::optional<std::wstring> path);  // nullopt: the dialog answers False
  void set_active_cell(double top, double left);
  // A protected sheet refuses OLEObjects.Add and Shapes.AddPicture and answers
  // ProtectContents True: the active sheet, or sheet `index` (1 or 2).
  void set_sheet_protected(bool is_protected);
  void set_sheet_protected(bool is_protected, int index);
  // The host's worksheets are "Sheet1" (index 1, active at first) and "Sheet2";
  // ActiveSheet answers the one made active here. Each has its own OLEObjects,
  // Shapes and protection.
  void set_active_sheet(int index);
  int active_sheet() const;
  // As Office 2024 and Microsoft 365 by default: every OLEObjects.Add fails as
  // Excel's does when ActiveX controls are blocked (DISP_E_EXCEPTION, scode
  // 0x800A03EC, "Cannot insert object."), recorded in the journal as usual. A
  // protected sheet refuses first, with its own text.
  void set_activex_refused(bool refused);
  // How web browsers embedded from now on answer Busy: these answers in order, the
  // last one for every later reading; none (the default): idle at once.
  void set_browser_busy(std::vector<bool> answers);
  // Runs `action` once, while a client waits for a busy browser: after a browser has
  // answered Busy true, a message that runs it is posted to this thread, so it runs
  // when the client processes its messages (as the user's clicks would reach the
  // host then). Cleared when it has run or when the host goes away.
  void run_while_busy(std::function<void()> action);
  // Runs `action` once, in the same way: after a client has next put a text into
  // Application.StatusBar, a message that runs it is posted to this thread. So it
  // runs only if the client lets messages through after showing its progress.
  // Cleared when it has run or when the host goes away.
  void run_when_status_bar_set(std::function<void()> action);

  // Application.StatusBar: nullopt while Excel owns it (it reads False), else the
  // text last put; and every value put, in order (nullopt for a put of False).
  std::optional<std::wstring> status_bar() const;
  std::vector<std::optional<std::wstring>> status_bar_history() const;

  // The pictures Shapes.AddPicture inserted, on every sheet, in insertion order.
  std::vector<Picture> pictures() const;

  // The journal of calls made on the host's objects.
  const std::vector<Call>& journal() const;
  void clear_journal();
  // The journal entries whose "Type.Member" equals `target`.
  std::vector<Call> calls_to(const std::wstring& target) const;
  // The thread the host was made on (Excel's thread), and the journal entries that
  // came in on any other thread.
  DWORD thread() const;
  std::vector<Call> calls_off_thread() const;

  void fail(Fault f);
  void clear_faults();

  // Menus: the controls of the worksheet menu bar (command bar 1), left to right.
  std::vector<Control*> menu_bar() const;
  // Every button ever added by a client, in creation order.
  std::vector<Control*> added_buttons() const;
  std::vector<OleObject*> ole_objects() const;

  // Events, raised as Excel raises them.
  EventResult CloseWorkbook(const std::wstring& name);
  // Application.NewWorkbook(Wb): an application event the add-in has no use for.
  EventResult NewWorkbook(const std::wstring& name);
  EventResult Click(Control* button);
  int application_sinks() const;

  // A new ribbon control with this Id, as the ribbon passes it to a callback
  // (borrowed; its IRibbonControl interface).
  IDispatch* NewRibbonControl(const std::wstring& id);

  // Objects whose reference count is not back to zero, or that were released too often.
  std::vector<Outstanding> outstanding() const;
  std::wstring DescribeOutstanding() const;

 private:
  std::shared_ptr<Core> core_;
};

// A command bar control (pop-up or button), as a test inspects it.
class Control {
 public:
  virtual ~Control() = default;
  virtual long type() const = 0;  // 1 button, 10 pop-up
  virtual std::wstring caption() const = 0;
  virtual std::wstring tag() const = 0;
  virtual std::optional<long> style() const = 0;  // unset: never assigned
  virtual std::optional<long> face_id() const = 0;
  virtual bool begin_group() const = 0;
  virtual bool temporary() const = 0;
  virtual bool built_in() const = 0;  // one of the host's own menus
  virtual std::vector<Control*> children() const = 0;
  virtual int click_sinks() const = 0;
  virtual IDispatch* dispatch() = 0;
};

// An object added to a sheet, with the values Add gave it.
class OleObject {
 public:
  virtual ~OleObject() = default;
  virtual std::wstring name() const = 0;
  virtual std::wstring sheet() const = 0;  // "Sheet1" or "Sheet2"
  virtual std::wstring class_type() const = 0;
  virtual bool visible() const = 0;
  virtual double left() const = 0;
  virtual double top() const = 0;
  virtual double width() const = 0;
  virtual double height() const = 0;
  // The value given to a property of the embedded control, as journal text ("" when
  // unset): L"True", L"\"C:\\a.swf\"".
  virtual std::wstring control_property(const std::wstring& name) const = 0;
  // A web browser's: the addresses it was sent to, how often Busy was read, how
  // often its document was opened, and the lines written into it since.
  virtual std::vector<std::wstring> navigations() const = 0;
  virtual int busy_readings() const = 0;
  virtual int document_opens() const = 0;
  virtual std::vector<std::wstring> page() const = 0;
};

// A press of the Esc key (down, then up), as the user's keyboard makes it, for the
// calling thread (call it on the host's thread, from an action the host runs):
// sent with SendInput, so GetAsyncKeyState(VK_ESCAPE) has its "pressed since the
// last call" bit set; its WM_KEYDOWN and WM_KEYUP reach the focus window when a
// shown window of this thread has the focus, and are otherwise posted to this
// thread's queue (hwnd null), which is all Wine delivers without a focused window.
// False when the input could not be sent.
bool post_escape();

// Renders a VARIANT as the journal shows it: "I2 0", "\"text\"", "True", "Missing",
// "Object Application", "ByRef Empty", ...
std::wstring VariantText(const VARIANT& v, const std::wstring& object_name = L"");

// UTF-8 for messages.
std::string U8(const std::wstring& s);

}  // namespace testhost
