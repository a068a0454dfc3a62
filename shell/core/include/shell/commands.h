// The add-in's command set and the members of its automation interface.
//
// One table of seventeen commands drives everything that names a command: the
// ribbon XML, the classic menu, the dispatch table of Connect and its type library.
// Portable: no platform headers; texts are UTF-16 (char16_t maps to wchar_t on
// Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What a command runs.
enum class Action { InsertGif, InsertFlash, Effect, CloseAnimation, About };

// Where the classic menu puts a command's button.
enum class Container { Popup, SubMenu };

constexpr int kStyleNotSet = 0;  // the button keeps the style a new button has

struct Command {
  // Ribbon button.
  const char16_t* ribbon_id;
  const char16_t* label;
  const char16_t* image_mso;
  const char16_t* on_action;  // the Connect method the button calls, also its member name
  int32_t dispid;             // that member's dispatch id
  // Classic menu button.
  const char16_t* menu_caption;
  int field;  // N of the Connect field objButtonN that holds the button; its tag is "ButtonN"
  int face_id;
  int style;  // 3 (icon and caption) or kStyleNotSet
  Container container;
  bool begin_group;
  // What it runs.
  Action action;
  int effect;  // 1..13 for Action::Effect, else 0
};

// The seventeen commands, in ribbon order (left to right), which is also the order
// in which the classic menu creates its buttons.
const std::vector<Command>& Commands();

const Command* CommandByDispid(int32_t dispid);
const Command* CommandByAction(std::u16string_view on_action);  // exact name
const Command* CommandByField(int field);
// "Button" followed by the field number.
std::u16string MenuTag(const Command& c);

// The built-in effects: number 1..13 -> movie file in the add-in folder ("A.dll"..).
// Null for a number outside 1..13.
const char16_t* EffectFile(int effect);
constexpr int kEffectCount = 13;

// The classic menu's containers.
extern const char16_t kMenuPopupCaption[];    // u"Tessaly"
extern const char16_t kMenuSubMenuCaption[];  // u"动画欣赏"
constexpr long kMenuPopupBefore = 3;          // the pop-up becomes the bar's third control

// ---- The _Connect interface -------------------------------------------------------

enum class MemberKind { Property, Method };  // properties are read and set by reference

// A parameter's type as the type library describes it.
enum class ParamType { Object, String };
enum class ResultType { None, String, Object };

struct MemberParam {
  const char16_t* name;
  ParamType type;
};

struct MemberInfo {
  const char16_t* name;
  int32_t dispid;
  MemberKind kind;
  std::vector<MemberParam> params;  // all required
  ResultType result;                // a property's type is its result type
  const Command* command;           // the command a ribbon callback runs, else null
};

// Dispatch ids of the members that are not ribbon callbacks.
enum ConnectDispid : int32_t {
  kDispidXlb = 1,
  kDispidXlapp = 2,
  kDispidXlApp2 = 3,
  kDispidCommick = 4,
  kDispidGetCustomUI = 5,
  kDispidGetRibbonXml = 6,
  // 7..23: the ribbon callbacks (Command::dispid)
  kDispidSendMail = 24,
};

// The members of _Connect in their published order: Xlb, xlapp, xlApp2, Commick,
// IRibbonExtensibility_GetCustomUI, GetRibbonXML, one, two, three, 特效一s ..
// 特效十三s, Closes, 发邮件.
const std::vector<MemberInfo>& ConnectMembers();

// The one member of _cbEvents.
constexpr int32_t kDispidSinkXlApp2 = 1;
extern const char16_t kSinkXlApp2Name[];  // u"xlApp2"

}  // namespace shell
