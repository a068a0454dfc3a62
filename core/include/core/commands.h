// The add-in's command set and the members of its automation interface, expanded
// from the rows of commands.def. Everything that names a command reads this table:
// the ribbon XML, the classic menu, the dispatch table and vtable of Connect, its
// type library and the movie maker.
// Portable: no platform headers; texts are UTF-16 (char16_t maps to wchar_t on
// Windows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// What a command runs.
enum class Action { InsertGif, InsertFlash, Effect, CloseAnimation, About };

// Where the classic menu puts a command's button.
enum class Container { Popup, SubMenu };

constexpr int kStyleNotSet = 0;     // the button keeps the style a new button has
constexpr int kIconAndCaption = 3;  // the command-bar style that shows icon and caption

struct Command {
  // Ribbon button.
  const char16_t* ribbon_id;
  const char16_t* label;
  const char16_t* image_mso;
  const char16_t* on_action;  // the Connect method the button calls, also its member name
  int32_t dispid;             // that member's dispatch id
  int position;               // 1-based place on the ribbon and in the menu's creation order
  // Classic menu button.
  const char16_t* menu_caption;
  int field;  // N of the Connect field objButtonN that holds the button; its tag is "ButtonN"
  int face_id;
  int style;  // kIconAndCaption or kStyleNotSet
  Container container;
  bool begin_group;
  // What it runs.
  Action action;
  int effect;                     // 1..13 for Action::Effect, else 0
  const char16_t* movie_file;     // the effect's movie in the add-in folder, else null
};

// The commands by their names in code, in table order (the order of _Connect's
// ribbon callbacks and of their vtable slots).
enum class CommandId : size_t {
#define TESSALY_COMMAND(token, ...) token,
#define TESSALY_EFFECT(token, ...) token,
#include "core/commands.def"
};

inline constexpr Command kCommands[] = {
#define TESSALY_COMMAND(token, dispid, on_action, position, ribbon_id, label, image_mso, menu_caption, field, \
                        face_id, style, container, begin_group, action)                                       \
  {ribbon_id, label,   image_mso,                 on_action,     dispid, position, menu_caption, field,       \
   face_id,   style,   Container::container,      begin_group,   Action::action,   0,            nullptr},
#define TESSALY_EFFECT(token, dispid, on_action, position, ribbon_id, label, image_mso, menu_caption, field,  \
                       face_id, number, movie_file, maker)                                                    \
  {ribbon_id, label,           image_mso,     on_action,       dispid, position, menu_caption, field,        \
   face_id,   kIconAndCaption, Container::SubMenu, false,      Action::Effect,   number,       movie_file},
#include "core/commands.def"
};

constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

constexpr const Command& CommandOf(CommandId id) { return kCommands[size_t(id)]; }

// The classic menu's fields objButton1 .. objButtonN: one per command.
constexpr int kMenuFieldCount = int(kCommandCount);

// Dispatch ids of the members of _Connect that are not ribbon callbacks
// (kDispid<token>, connect_members.def). The callbacks take the ids
// kFirstCallbackDispid .. kFirstCallbackDispid + count - 1.
enum ConnectDispid : int32_t {
#define TESSALY_PROPERTY(token, slot, dispid, name) kDispid##token = dispid,
#define TESSALY_METHOD(token, slot, dispid, ...) kDispid##token = dispid,
#define TESSALY_COMMAND(...)
#define TESSALY_EFFECT(...)
#include "core/connect_members.def"
  kFirstCallbackDispid = 7,
};
static_assert(kDispidGetRibbonXml + 1 == kFirstCallbackDispid &&
                  kDispidSendMail == kFirstCallbackDispid + int32_t(kCommandCount),
              "connect_members.def: the ribbon callbacks' dispatch ids stand between the members before and after them");

// The built-in effects.
constexpr int kEffectCount = [] {
  int n = 0;
  for (const Command& c : kCommands) n += c.action == Action::Effect;
  return n;
}();

namespace detail {
constexpr bool TableIsConsistent() {
  bool position_seen[kCommandCount + 1] = {};
  bool field_seen[kCommandCount + 1] = {};
  int effect = 0;
  for (size_t i = 0; i < kCommandCount; ++i) {
    const Command& c = kCommands[i];
    if (c.dispid != kFirstCallbackDispid + int32_t(i)) return false;  // rows in dispatch id order, no gap
    if (c.position < 1 || size_t(c.position) > kCommandCount || position_seen[c.position]) return false;
    position_seen[c.position] = true;
    if (c.field < 1 || c.field > kMenuFieldCount || field_seen[c.field]) return false;
    field_seen[c.field] = true;
    if (c.action == Action::Effect && (c.effect != ++effect || !c.movie_file)) return false;
    if (c.action != Action::Effect && (c.effect != 0 || c.movie_file)) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::TableIsConsistent(),
              "commands.def: dispatch ids must ascend from kFirstCallbackDispid without gaps, positions and "
              "menu fields must each be 1..N once, effects must be numbered 1, 2, ... in row order");

// The commands in ribbon order (left to right), which is also the order in which
// the classic menu creates its buttons.
const std::array<const Command*, kCommandCount>& CommandsInRibbonOrder();

const Command* CommandByField(int field);
const Command* CommandByEffect(int effect);
// "Button" followed by the field number.
std::u16string MenuTag(const Command& c);

// The built-in effects: number 1..kEffectCount -> movie file in the add-in folder
// ("A.dll"..). Null for a number outside that range.
const char16_t* EffectFile(int effect);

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

// The members of _Connect in their published order, which is their order in the
// type library and the vtable (connect_members.def): Xlb, xlapp, xlApp2, Commick,
// IRibbonExtensibility_GetCustomUI, GetRibbonXML, the ribbon callbacks in table
// order, 发邮件.
const std::vector<MemberInfo>& ConnectMembers();

// The name of _cbEvents' member the connection sets (shell/cbevents_members.def).
extern const char16_t kSinkXlApp2Name[];  // u"xlApp2"

}  // namespace core
