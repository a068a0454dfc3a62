// The host's object model: Application, command bars and controls, the worksheets
// with their OLE objects and shapes, the active cell, workbooks and the COM add-in
// object.
#pragma once

#include "core.h"

namespace testhost {

// Stands in for a spreadsheet application's COM object model, with each object built on Fake and
// each scripted member served by a handler that takes a com::Invocation. A client starts at
// Application, which leads to the command bars and their nested controls, and to worksheets that
// hold OLE objects and pictures. Handlers and C++ accessors work on the same fields, so what a
// client sets through COM can be read back directly. Objects refer to one another by raw pointer,
// and children such as Controls and Shapes keep a pointer back to their owner or sheet.
constexpr WORD kGet = DISPATCH_PROPERTYGET;
// These are bit flags, so a member that can be both read and written can be described as kGet |
// kPut, which is 2 | 4 = 6. Test them with a mask, since a COM client may also combine method and
// get in one call (1 | 2 = 3).
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;

class Controls;

// Has two faces: Fake answers COM calls, while Control gives C++ code a read-only view of the same
// state.
class ControlImpl : public Fake, public Control {
 public:
  ControlImpl(Core* core, long type, bool temporary, bool built_in, std::wstring caption);

  std::wstring Name() const override;
  long type() const override { return type_; }
  std::wstring caption() const override { return caption_; }
  std::wstring tag() const override { return tag_; }
  // An empty optional means no value is held, which differs from a stored 0, so check it before
  // dereferencing.
  std::optional<long> style() const override { return style_; }
  std::optional<long> face_id() const override { return face_id_; }
  bool begin_group() const override { return begin_group_; }
  bool temporary() const override { return temporary_; }
  bool built_in() const override { return built_in_; }
  std::vector<Control*> children() const override;
  int click_sinks() const override;
  // The qualified name matters: a plain dispatch() here would call this override again and recurse
  // without end.
  IDispatch* dispatch() override { return Fake::dispatch(); }

  // Null for a control that is not a pop-up, so test the result before following it.
  Controls* controls() const { return controls_; }
  EventResult Click();

 private:
  // Static and driven by the type alone, so the member table can be built before a control exists.
  static std::vector<com::Member> Members(long type);
  // The field is a template argument, so one body serves several text properties and each
  // instantiation has the same plain handler signature. A new text property needs a field and an
  // instantiation, not another handler.
  template <std::wstring ControlImpl::*Field>
  void TextField(com::Invocation& call);
  template <std::optional<long> ControlImpl::*Field>
  void NumberField(com::Invocation& call);
  void BeginGroup(com::Invocation& call);
  void Type(com::Invocation& call);
  void Index(com::Invocation& call);
  void Id(com::Invocation& call);
  void Shown(com::Invocation& call);  // Visible, Enabled
  void PopupControls(com::Invocation& call);

  long type_;
  bool temporary_, built_in_;
  int number_;
  std::wstring caption_, tag_, parameter_, on_action_, tooltip_;
  std::optional<long> style_, face_id_;
  bool begin_group_ = false;
  Controls* controls_ = nullptr;  // pop-ups only
};

class Controls : public Fake {
 public:
  Controls(Core* core, const Counted* owner);
  // Builds on the owner's name at each call, so a bar named Tools gives: Controls of CommandBar
  // "Tools". The owner must be non-null and must outlive this collection.
  std::wstring Name() const override { return L"Controls of " + owner_->Name(); }
  // Holds raw pointers, so erasing an entry drops it from the list without destroying the control.
  std::vector<ControlImpl*> items;
  ControlImpl* AddBuiltIn(const std::wstring& caption);

 private:
  void Add(com::Invocation& call);
  void Item(com::Invocation& call);
  void Count(com::Invocation& call);

  const Counted* owner_;
};

class CommandBar : public Fake {
 public:
  CommandBar(Core* core, std::wstring name, int index);
  std::wstring Name() const override { return L"CommandBar \"" + name_ + L"\""; }
  const std::wstring& bar_name() const { return name_; }
  Controls* controls = nullptr;

 private:
  void GetControls(com::Invocation& call);
  void GetName(com::Invocation& call);
  void GetIndex(com::Invocation& call);

  std::wstring name_;
  int index_;
};

class CommandBars : public Fake {
 public:
  explicit CommandBars(Core* core);
  std::wstring Name() const override { return L"CommandBars"; }
  std::vector<CommandBar*> bars;

 private:
  void Item(com::Invocation& call);
  void Count(com::Invocation& call);
};

class EmbeddedControl;
class FlashControl;
class BrowserControl;
class Worksheet;

// Joins the COM side, from Fake, to the OleObject view that C++ code reads. The sheet is kept as a
// name rather than a pointer, so this object does not follow later changes to a Worksheet.
class OleObjectImpl : public Fake, public OleObject {
 public:
  OleObjectImpl(Core* core, std::wstring name, std::wstring class_type, std::wstring sheet);
  std::wstring Name() const override { return L"OLEObject \"" + name_ + L"\""; }
  std::wstring name() const override { return name_; }
  std::wstring sheet() const override { return sheet_; }
  std::wstring class_type() const override { return class_type_; }
  bool visible() const override { return visible_; }
  double left() const override { return left_; }
  double top() const override { return top_; }
  double width() const override { return width_; }
  double height() const override { return height_; }
  std::wstring control_property(const std::wstring& name) const override;
  std::vector<std::wstring> navigations() const override;
  int busy_readings() const override;
  int document_opens() const override;
  std::vector<std::wstring> page() const override;
  // Public and writable, so code outside the class can set the geometry without going through a
  // COM call; the const accessors above return these same values.
  double left_ = 0, top_ = 0, width_ = 0, height_ = 0;

 private:
  template <double OleObjectImpl::*Field>
  void NumberField(com::Invocation& call);
  void GetName(com::Invocation& call);
  void Select(com::Invocation& call);
  void ControlObject(com::Invocation& call);
  void Visible(com::Invocation& call);
  void ProgId(com::Invocation& call);

  std::wstring name_, class_type_, sheet_;
  bool visible_ = false;
  // The embedded control, by the object's class: one of these three.
  FlashControl* flash_ = nullptr;
  // Null unless the object's class selects this kind of control, so test it before use.
  BrowserControl* browser_ = nullptr;
  EmbeddedControl* other_ = nullptr;
  // Typed as the common base, so code that needs only Fake's behaviour can use it without knowing
  // which class of control is embedded.
  Fake* control_ = nullptr;
};

class OleObjects : public Fake {
 public:
  OleObjects(Core* core, Worksheet* sheet);
  std::wstring Name() const override;
  std::vector<OleObjectImpl*> items;
  // Takes the index as a raw VARIANT and needs no Invocation, so C++ code can use the lookup as
  // well as COM handlers.
  OleObjectImpl* Find(const VARIANT& index) const;

 private:
  void Add(com::Invocation& call);
  void Item(com::Invocation& call);
  void Count(com::Invocation& call);

  // The sheet points to this collection and this points back, so neither may be used after the
  // other is destroyed.
  Worksheet* sheet_;
};

// A picture Shapes.AddPicture inserted: its name and geometry.
class ShapeImpl : public Fake {
 public:
  // Name and geometry have no default values in the class, so this constructor has to set all of
  // them.
  ShapeImpl(Core* core, const Picture& picture);
  std::wstring Name() const override { return L"Shape \"" + name_ + L"\""; }
  const std::wstring& name() const { return name_; }

 private:
  template <double ShapeImpl::*Field>
  void NumberField(com::Invocation& call);
  void GetName(com::Invocation& call);
  void Type(com::Invocation& call);
  void Select(com::Invocation& call);

  std::wstring name_;
  double left_, top_, width_, height_;
};

// A sheet's pictures (the shapes of other kinds, its OLE objects among them, are
// not in it).
class Shapes : public Fake {
 public:
  Shapes(Core* core, Worksheet* sheet);
  std::wstring Name() const override;
  std::vector<ShapeImpl*> items;

 private:
  void AddPicture(com::Invocation& call);
  void Item(com::Invocation& call);
  void Count(com::Invocation& call);

  Worksheet* sheet_;
};

class Worksheet : public Fake {
 public:
  Worksheet(Core* core, int index);
  std::wstring Name() const override { return L"Worksheet \"" + sheet_name() + L"\""; }
  // Derived from the index on each call and not stored: index 2 gives Sheet2. Changing the index
  // would therefore rename the sheet.
  std::wstring sheet_name() const { return L"Sheet" + std::to_wstring(index_); }
  int index() const { return index_; }
  // This pointer and shapes have no initializer, so the constructor must set both before anything
  // reads them.
  OleObjects* objects;
  Shapes* shapes;
  bool is_protected = false;
  // Excel numbers a sheet's objects and pictures in one sequence: "Object 1",
  // "Picture 2", ...
  int next_shape = 1;

 private:
  void GetName(com::Invocation& call);
  void GetIndex(com::Invocation& call);
  void GetOleObjects(com::Invocation& call);
  void GetShapes(com::Invocation& call);
  void ProtectContents(com::Invocation& call);

  int index_;
};

// Represents one fixed cell, $B$3, and declares no fields of its own, so it cannot be moved to
// another address.
class Range : public Fake {
 public:
  explicit Range(Core* core);
  std::wstring Name() const override { return L"Range \"$B$3\""; }

 private:
  void Top(com::Invocation& call);
  void Left(com::Invocation& call);
  void Address(com::Invocation& call);
  void GetName(com::Invocation& call);
};

class Workbook : public Fake {
 public:
  Workbook(Core* core, std::wstring name);
  std::wstring Name() const override { return L"Workbook \"" + name_ + L"\""; }

 private:
  void GetName(com::Invocation& call);
  void FullName(com::Invocation& call);

  std::wstring name_;
};

class ComAddIn : public Fake {
 public:
  explicit ComAddIn(Core* core);
  std::wstring Name() const override { return L"COMAddIn \"Corvane.Connect\""; }

 private:
  void ProgId(com::Invocation& call);
  void Description(com::Invocation& call);
  void Connected(com::Invocation& call);
  void AddInObject(com::Invocation& call);
  void Guid(com::Invocation& call);

  // The add-in counts as connected from construction, with no separate connect step.
  bool connected_ = true;
};

class Application : public Fake {
 public:
  explicit Application(Core* core);
  std::wstring Name() const override { return L"Application"; }
  CommandBars* bars;
  EventResult CloseWorkbook(const std::wstring& name);
  // Reads the count from point 0 without a null check, so that point must exist before this is
  // called.
  int sinks() const { return point(0)->sinks(); }

 protected:
  // The members by name (protected: a variant of the application may reuse them).
  void Version(com::Invocation& call);
  void GetName(com::Invocation& call);
  void GetCommandBars(com::Invocation& call);
  void GetOpenFilename(com::Invocation& call);
  void ActiveCell(com::Invocation& call);
  void ActiveSheet(com::Invocation& call);
  void Selection(com::Invocation& call);
  void StatusBar(com::Invocation& call);
  // Overrides the hook in Fake that is given an interface ID, letting the application answer for
  // interfaces of its own. The result is an untyped pointer, so it must already point to the exact
  // interface asked for; the compiler cannot catch a mismatch.
  void* Extra(REFIID iid) override;
};

}  // namespace testhost
