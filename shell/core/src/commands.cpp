/*
 * Holds the fixed command table, the effect file names and the member list of _Connect that is
 * derived from them. The lookups scan the table and return pointers to its rows, or null when
 * nothing matches. ConnectMembers builds its list on the first call, using CommandByDispid to join
 * each callback id to its row. The list keeps those row pointers, so the table must not change
 * after it is built.
 */
#include "shell/commands.h"

namespace shell {
namespace {

constexpr int kIconAndCaption = 3;

using A = Action;
using C = Container;

// The numbers in a row are independent, so none may be computed from another. 金鱼漫游, for example,
// has ribbon id Button17, field 16, dispatch id 22 and effect 13. Dispatch ids and fields must
// each stay unique, because the lookups stop at the first match.
const std::vector<Command> kCommands = {
    // ribbon id     label              imageMso                        onAction      dispid
    //   menu caption                  field faceId style            container   group  action            effect
    {u"Button21", u"插入GIF动画", u"AccountMenu", u"one", 7,
     u"插入GIF动画(&GIF)", 13, 36, kIconAndCaption, C::Popup, false, A::InsertGif, 0},
    {u"Button22", u"插入Flash动画", u"FormulaMoreFunctionsMenu", u"two", 8,
     u"插入Flash动画(&Flash)", 14, 721, kIconAndCaption, C::Popup, false, A::InsertFlash, 0},
    {u"Button1", u"飞鹰展翅", u"AccountMenu", u"特效一s", 10,
     u"飞鹰展翅(&A)", 1, 80, kIconAndCaption, C::SubMenu, false, A::Effect, 1},
    {u"Button2", u"圣诞礼物", u"FormulaMoreFunctionsMenu", u"特效二s", 11,
     u"圣诞礼物(&B)", 2, 81, kIconAndCaption, C::SubMenu, false, A::Effect, 2},
    {u"Button3", u"红花漂落", u"Chart3DColumnChart", u"特效三s", 12,
     u"红花漂落(&C)", 3, 82, kIconAndCaption, C::SubMenu, false, A::Effect, 3},
    {u"Button4", u"蜻蜓纷飞", u"AppointmentColorDialog", u"特效四s", 13,
     u"蜻蜓纷飞(&D)", 4, 83, kIconAndCaption, C::SubMenu, false, A::Effect, 4},
    {u"Button5", u"美丽花框", u"Club", u"特效五s", 14,
     u"美丽花框(&E)", 5, 84, kIconAndCaption, C::SubMenu, false, A::Effect, 5},
    {u"Button6", u"精致时钟", u"BlogHomePage", u"特效六s", 15,
     u"精致时钟(&F)", 6, 85, kIconAndCaption, C::SubMenu, false, A::Effect, 6},
    {u"Button10", u"双蝶隐现", u"AccountMenu", u"特效七s", 16,
     u"双蝶隐现(&G)", 7, 86, kIconAndCaption, C::SubMenu, false, A::Effect, 7},
    {u"Button11", u"可爱小鸟", u"FormulaMoreFunctionsMenu", u"特效八s", 17,
     u"可爱小鸟(&H)", 8, 87, kIconAndCaption, C::SubMenu, false, A::Effect, 8},
    {u"Button12", u"蝶戏花间", u"Chart3DColumnChart", u"特效九s", 18,
     u"蝶戏花间(&I)", 9, 88, kIconAndCaption, C::SubMenu, false, A::Effect, 9},
    {u"Button13", u"兰花与蝶", u"AppointmentColorDialog", u"特效十s", 19,
     u"兰花与蝶(&J)", 10, 89, kIconAndCaption, C::SubMenu, false, A::Effect, 10},
    {u"Button14", u"花辨纷飞", u"Club", u"特效十一s", 20,
     u"花辨纷飞(&K)", 11, 90, kIconAndCaption, C::SubMenu, false, A::Effect, 11},
    {u"Button15", u"礼花绽放", u"BlogHomePage", u"特效十二s", 21,
     u"礼花绽放(&L)", 12, 91, kIconAndCaption, C::SubMenu, false, A::Effect, 12},
    {u"Button17", u"金鱼漫游", u"FormulaMoreFunctionsMenu", u"特效十三s", 22,
     u"金鱼漫游(&M)", 16, 92, kIconAndCaption, C::SubMenu, false, A::Effect, 13},
    {u"Button16", u"关闭动画", u"AccountMenu", u"Closes", 23,
     u"关闭动画(&N)", 17, 93, kIconAndCaption, C::SubMenu, false, A::CloseAnimation, 0},
    {u"Button7", u"关于本工具", u"ChartTypeOtherInsertGallery", u"three", 9,
     u"关于本插件(&About)", 15, 483, kStyleNotSet, C::Popup, true, A::About, 0},
};

// The position is the effect number less one, so reordering these names changes which movie an
// effect plays.
const char16_t* const kEffectFiles[kEffectCount] = {
    u"A.dll", u"B.dll", u"C.dll", u"D.dll", u"E.dll", u"F.dll", u"G.dll",
    u"H.dll", u"I.dll", u"J.dll", u"K.dll", u"L.dll", u"M.dll",
};

// Ids here do not follow the ribbon's order: "three" has id 9 and so comes before the effects,
// although its row is the last in the table.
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
  // The ribbon callbacks follow in the order of their dispatch ids.
  for (int32_t id = kDispidGetRibbonXml + 1; id < kDispidSendMail; ++id) {
    // Ids 7 to 23 are tried in turn. An id without a row would be left out of the list, with no
    // error.
    const Command* c = CommandByDispid(id);
    // The row pointer stored last marks the member as a ribbon callback and tells the caller which
    // command to run.
    if (c) m.push_back({c->on_action, id, MemberKind::Method, {control}, ResultType::None, c});
  }
  m.push_back({u"发邮件", kDispidSendMail, MemberKind::Method, {}, ResultType::None, nullptr});
  return m;
}

}  // namespace

// A const array at namespace scope would be private to this file; the extern declarations in the
// header give these three external linkage.
const char16_t kMenuPopupCaption[] = u"Tessaly";
const char16_t kMenuSubMenuCaption[] = u"动画欣赏";
const char16_t kSinkXlApp2Name[] = u"xlApp2";

const std::vector<Command>& Commands() { return kCommands; }

// Ids of members that are not ribbon callbacks, such as 1 or 24, give null.
const Command* CommandByDispid(int32_t dispid) {
  for (const Command& c : kCommands)
    if (c.dispid == dispid) return &c;
  return nullptr;
}

const Command* CommandByAction(std::u16string_view on_action) {
  // With a string view on one side, == compares the characters and not the pointers.
  for (const Command& c : kCommands)
    if (on_action == c.on_action) return &c;
  return nullptr;
}

const Command* CommandByField(int field) {
  for (const Command& c : kCommands)
    if (c.field == field) return &c;
  return nullptr;
}

// Built from the field and not the ribbon id, and the two can clash: field 16 (金鱼漫游) gives
// "Button16", which is also the ribbon id of 关闭动画. A menu tag must therefore not be looked up as a
// ribbon id.
std::u16string MenuTag(const Command& c) {
  std::u16string tag = u"Button";
  // Decimal digits are plain ASCII, so each char widens to the same UTF-16 unit.
  for (char ch : std::to_string(c.field)) tag += char16_t(ch);
  return tag;
}

const char16_t* EffectFile(int effect) {
  // Effect 0, which the commands without an effect carry, ends here with null instead of indexing
  // before the array.
  if (effect < 1 || effect > kEffectCount) return nullptr;
  return kEffectFiles[effect - 1];
}

const std::vector<MemberInfo>& ConnectMembers() {
  // Later calls return the same vector, so references and pointers into it stay valid.
  static const std::vector<MemberInfo> members = BuildMembers();
  return members;
}

}  // namespace shell
