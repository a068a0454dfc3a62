#include "core/commands.h"

namespace core {
namespace {

std::array<const Command*, kCommandCount> RibbonOrder() {
  std::array<const Command*, kCommandCount> order{};
  for (const Command& c : kCommands) order[size_t(c.position - 1)] = &c;
  return order;
}

std::vector<MemberInfo> BuildMembers() {
  const MemberParam control{u"control", ParamType::Object};
  std::vector<MemberInfo> m = {
      {u"Xlb", kDispidXlb, MemberKind::Property, {}, ResultType::Object, nullptr},
      {u"xlapp", kDispidXlapp, MemberKind::Property, {}, ResultType::Object, nullptr},
      {u"xlApp2", kDispidXlApp2, MemberKind::Property, {}, ResultType::Object, nullptr},
      {u"Commick", kDispidCommick, MemberKind::Method, {}, ResultType::None, nullptr},
      {u"IRibbonExtensibility_GetCustomUI", kDispidGetCustomUI, MemberKind::Method,
       {{u"RibbonID", ParamType::String}}, ResultType::String, nullptr},
      {u"GetRibbonXML", kDispidGetRibbonXml, MemberKind::Method, {}, ResultType::String, nullptr},
  };
  for (const Command& c : kCommands)
    m.push_back({c.on_action, c.dispid, MemberKind::Method, {control}, ResultType::None, &c});
  m.push_back({u"发邮件", kDispidSendMail, MemberKind::Method, {}, ResultType::None, nullptr});
  return m;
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
  for (const Command& c : kCommands)
    if (c.action == Action::Effect && c.effect == effect) return &c;
  return nullptr;
}

std::u16string MenuTag(const Command& c) {
  std::u16string tag = u"Button";
  for (char ch : std::to_string(c.field)) tag += char16_t(ch);
  return tag;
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
