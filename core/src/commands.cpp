#include "core/commands.h"

#include "core/text.h"

namespace core {
namespace {

std::array<const Command*, kCommandCount> RibbonOrder() {
  std::array<const Command*, kCommandCount> order{};
  for (const Command& c : kCommands) order[size_t(c.position - 1)] = &c;
  return order;
}

#define TESSALY_PARAMS_None(param) {}
#define TESSALY_PARAMS_String(param) {{u## #param, ParamType::String}}
#define TESSALY_PARAMS_Object(param) {{u## #param, ParamType::Object}}

std::vector<MemberInfo> BuildMembers() {
  return {
#define TESSALY_PROPERTY(token, slot, dispid, name) {name, dispid, MemberKind::Property, {}, ResultType::Object, nullptr},
#define TESSALY_METHOD(token, slot, dispid, name, param_type, param, result) \
  {name, dispid, MemberKind::Method, TESSALY_PARAMS_##param_type(param), ResultType::result, nullptr},
#define TESSALY_COMMAND(token, dispid, on_action, ...)                                     \
  {on_action, dispid, MemberKind::Method, {{u"control", ParamType::Object}}, ResultType::None, \
   &CommandOf(CommandId::token)},
#define TESSALY_EFFECT(token, ...) TESSALY_COMMAND(token, __VA_ARGS__)
#include "core/connect_members.def"
  };
}

}  // namespace

const char16_t kMenuPopupCaption[] = u"Tessaly";
const char16_t kMenuSubMenuCaption[] = u"动画欣赏";
const char16_t kSinkXlApp2Name[] = u"xlApp2";

const std::array<const Command*, kCommandCount>& CommandsInRibbonOrder() {
  static const std::array<const Command*, kCommandCount> order = RibbonOrder();
  return order;
}

const Command* CommandByField(int field) {
  for (const Command& c : kCommands)
    if (c.field == field) return &c;
  return nullptr;
}

const Command* CommandByEffect(int effect) {
  // The action is compared as well, because commands without a movie hold effect 0; a request for
  // effect 0 then gives null.
  for (const Command& c : kCommands)
    if (c.action == Action::Effect && c.effect == effect) return &c;
  return nullptr;
}

std::u16string MenuTag(const Command& c) {
  return u"Button" + Decimal(c.field);
}

const char16_t* EffectFile(int effect) {
  const Command* c = CommandByEffect(effect);
  return c ? c->movie_file : nullptr;
}

const std::vector<MemberInfo>& ConnectMembers() {
  static const std::vector<MemberInfo> members = BuildMembers();
  return members;
}

}  // namespace core
