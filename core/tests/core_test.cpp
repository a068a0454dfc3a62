// The portable core: the exact ribbon XML and its validity, the group label, the
// version test, paths beside the add-in, and the consistency of the command and
// member tables that every other part reads.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "core/commands.h"
#include "core/text.h"
#include "testkit.h"

namespace {


// The label for 1 May 2008. The three blanks after the date are the start of the announcement. The
// same text is the label in the exact and the schema test below, so a changed announcement has to
// be changed here and in the expected XML.
const std::u16string kThursdayLabel =
    u"星期四 2008-05-01   《Halvery》上市，全方位剖析VBA开发之道，详情见百度、Google";

TEST_CASE("group label: weekday, blank, date, then the announcement") {
  CHECK_EQ(core::ComposeGroupLabel(u"星期四", {2008, 5, 1}), kThursdayLabel);
  // Month and day are always two digits, the year four.
  CHECK_EQ(core::ComposeGroupLabel(u"Monday", {2026, 12, 21}).substr(0, 18), std::u16string(u"Monday 2026-12-21 "));
  // An empty weekday still leaves its blank in front, and the year 999 is padded to 0999: one
  // blank and ten characters of date make the 11 units compared.
  CHECK_EQ(core::ComposeGroupLabel(u"", {999, 1, 2}).substr(0, 11), std::u16string(u" 0999-01-02"));
}

TEST_CASE("ribbon XML is exactly the expected bytes") {
  // Compared as one string, so the order of the attributes, the blank before a closing bracket and
  // the order of the buttons are all fixed. The buttons follow their position in the command
  // table, not the number in the id: Button21 comes first, and Button16 stands before Button7.
  const std::u16string expected =
      u"<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" ><ribbon><tabs>"
      u"<tab id=\"CustomTab\" label=\"Tessaly\" insertAfterMso=\"TabHome\">"
      u"<group id=\"Corvane\" label=\"星期四 2008-05-01   《Halvery》上市，全方位剖析VBA开发之道，详情见百度、Google\">"
      u"<button id=\"Button21\" label=\"插入GIF动画\" size=\"large\" imageMso=\"AccountMenu\" onAction=\"one\" />"
      u"<button id=\"Button22\" label=\"插入Flash动画\" size=\"large\" imageMso=\"FormulaMoreFunctionsMenu\" onAction=\"two\" />"
      u"<button id=\"Button1\" label=\"飞鹰展翅\" size=\"large\" imageMso=\"AccountMenu\" onAction=\"特效一s\" />"
      u"<button id=\"Button2\" label=\"圣诞礼物\" size=\"large\" imageMso=\"FormulaMoreFunctionsMenu\" onAction=\"特效二s\" />"
      u"<button id=\"Button3\" label=\"红花漂落\" size=\"large\" imageMso=\"Chart3DColumnChart\" onAction=\"特效三s\" />"
      u"<button id=\"Button4\" label=\"蜻蜓纷飞\" size=\"large\" imageMso=\"AppointmentColorDialog\" onAction=\"特效四s\" />"
      u"<button id=\"Button5\" label=\"美丽花框\" size=\"large\" imageMso=\"Club\" onAction=\"特效五s\" />"
      u"<button id=\"Button6\" label=\"精致时钟\" size=\"large\" imageMso=\"BlogHomePage\" onAction=\"特效六s\" />"
      u"<button id=\"Button10\" label=\"双蝶隐现\" size=\"large\" imageMso=\"AccountMenu\" onAction=\"特效七s\" />"
      u"<button id=\"Button11\" label=\"可爱小鸟\" size=\"large\" imageMso=\"FormulaMoreFunctionsMenu\" onAction=\"特效八s\" />"
      u"<button id=\"Button12\" label=\"蝶戏花间\" size=\"large\" imageMso=\"Chart3DColumnChart\" onAction=\"特效九s\" />"
      u"<button id=\"Button13\" label=\"兰花与蝶\" size=\"large\" imageMso=\"AppointmentColorDialog\" onAction=\"特效十s\" />"
      u"<button id=\"Button14\" label=\"花辨纷飞\" size=\"large\" imageMso=\"Club\" onAction=\"特效十一s\" />"
      u"<button id=\"Button15\" label=\"礼花绽放\" size=\"large\" imageMso=\"BlogHomePage\" onAction=\"特效十二s\" />"
      u"<button id=\"Button17\" label=\"金鱼漫游\" size=\"large\" imageMso=\"FormulaMoreFunctionsMenu\" onAction=\"特效十三s\" />"
      u"<button id=\"Button16\" label=\"关闭动画\" size=\"large\" imageMso=\"AccountMenu\" onAction=\"Closes\" />"
      u"<button id=\"Button7\" label=\"关于本工具\" size=\"large\" imageMso=\"ChartTypeOtherInsertGallery\" onAction=\"three\" />"
      u"</group ></tab></tabs></ribbon></customUI>";
  CHECK_EQ(core::RibbonXml(kThursdayLabel), expected);
}

TEST_CASE("ribbon XML stays well-formed whatever the label holds") {
  // The label is ours, but a weekday name comes from the system: reserved
  // characters must not break the document.
  std::u16string x = core::RibbonXml(u"a&b<c>\"d\x01");
  // The quote in the text becomes an entity, so the attribute ends only at its own quote. The
  // control character after d is dropped, which is why that closing quote follows d directly.
  CHECK(x.find(u"label=\"a&amp;b&lt;c&gt;&quot;d\"") != std::u16string::npos);
  // Before the connection the label is empty.
  CHECK(core::RibbonXml(u"").find(u"<group id=\"Corvane\" label=\"\">") != std::u16string::npos);
}

// Takes the UTF-8 conversion from testkit::show and cuts off its wrapping: two characters in front
// and one quote behind, hence size - 3. This holds only while show changes nothing inside the
// text. Binary mode keeps the bytes as they are.
void WriteUtf8(const std::string& path, const std::u16string& text) {
  std::ofstream f(path, std::ios::binary);
  std::string s = testkit::show(text);  // u"..." in UTF-8
  f << s.substr(2, s.size() - 3);
}

TEST_CASE("ribbon XML validates against the ribbon schema") {
  std::ifstream schema(TESSALY_RIBBON_SCHEMA);
  // The schema and xmllint come from outside the program, so a machine without one of them skips
  // the test instead of failing it.
  if (!schema) SKIP("ribbon schema not found at " TESSALY_RIBBON_SCHEMA);
  // The shell returns a nonzero status for a command it cannot find, so this also covers a missing
  // program.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) SKIP("xmllint is not installed");
  const std::string path = std::string(TESSALY_TEST_OUT) + "/ribbon.xml";
  WriteUtf8(path, core::RibbonXml(kThursdayLabel));
  // The single quotes let the paths hold blanks, though not a single quote. xmllint writes its
  // complaints to the error stream; 2>&1 brings them into the pipe that is read below.
  const std::string cmd = "xmllint --noout --schema '" TESSALY_RIBBON_SCHEMA "' '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  REQUIRE(p);
  std::string output;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) output += buf;
  // Called after the output is read to its end, so xmllint is not cut off while it still writes.
  // pclose waits for the program and returns its wait status, which is 0 only for a normal exit
  // with code 0.
  int rc = pclose(p);
  testkit::note(output);
  CHECK_EQ(rc, 0);
}

TEST_CASE("version texts") {
  struct Row {
    std::u16string text;
    bool ok;
    double value;
  };
  // Accepted are digits, optionally followed by a point or comma and more digits, with blanks
  // around the whole. Refused are a missing digit on either side of the separator (12. and .5), a
  // second separator, a sign, an exponent, and a letter or blank inside. The 0 of a refused row is
  // not compared.
  const Row rows[] = {
      {u"11.0", true, 11.0}, {u"12.0", true, 12.0}, {u"12", true, 12.0},   {u"16.0", true, 16.0},
      {u"12,0", true, 12.0}, {u" 14.0 ", true, 14.0}, {u"11.5", true, 11.5},
      {u"abc", false, 0},    {u"", false, 0},       {u"  ", false, 0},     {u"12.", false, 0},
      {u".5", false, 0},     {u"12.0.1", false, 0}, {u"-12", false, 0},    {u"1e3", false, 0},
      {u"12a", false, 0},    {u"1 2", false, 0},
  };
  for (const Row& r : rows) {
    // No row expects -1, so a parser that reports success without storing a value is noticed.
    double v = -1;
    bool ok = core::ParseVersion(r.text, v);
    if (!CHECK_EQ(ok, r.ok)) testkit::note("text " + testkit::show(r.text));
    // Equality works for the fraction too: 11.5 is built as 11 + 5 * 0.1, and that product is
    // exactly 0.5 in doubles.
    if (r.ok) CHECK_EQ(v, r.value);
  }
  double v = 0;
  REQUIRE(core::ParseVersion(u"12", v));
  CHECK(!(v < core::kRibbonVersion));  // exactly 12 is a ribbon host
  REQUIRE(core::ParseVersion(u"11.9", v));
  CHECK(v < core::kRibbonVersion);
}

TEST_CASE("paths beside the add-in") {
  CHECK_EQ(core::AddinFilePath(u"C:\\Addins", u"A.dll"), std::u16string(u"C:\\Addins\\A.dll"));
  // This folder already ends in a backslash and must not get a second one.
  CHECK_EQ(core::AddinFilePath(u"D:\\", u"A.dll"), std::u16string(u"D:\\A.dll"));
  CHECK_EQ(core::AddinFilePath(u"D:\\", u"wren.dll"), std::u16string(u"D:\\wren.dll"));
  CHECK_EQ(core::FolderOf(u"C:\\Addins\\Tessaly.dll"), std::u16string(u"C:\\Addins"));
  // The root comes back in the form that AddinFilePath takes above, with its backslash.
  CHECK_EQ(core::FolderOf(u"D:\\Tessaly.dll"), std::u16string(u"D:\\"));
  // The cut is at the last backslash, so the two leading ones of a network path stay.
  CHECK_EQ(core::FolderOf(u"\\\\server\\share\\Tessaly.dll"), std::u16string(u"\\\\server\\share"));
  // Without a backslash there is no folder to name, and the result is empty.
  CHECK_EQ(core::FolderOf(u"Tessaly.dll"), std::u16string());
}

TEST_CASE("command table: every command has one ribbon button and one menu field") {
  const auto& cmds = core::kCommands;
  REQUIRE_EQ(core::kCommandCount, size_t(17));
  // A set drops duplicates, so a set as large as the table proves that no two commands share the
  // value.
  std::set<std::u16string> ids, actions;
  std::set<int> fields, dispids, effects;
  for (const auto& c : cmds) {
    ids.insert(c.ribbon_id);
    actions.insert(c.on_action);
    fields.insert(c.field);
    dispids.insert(c.dispid);
    if (c.action == core::Action::Effect) {
      effects.insert(c.effect);
      CHECK(core::EffectFile(c.effect) == c.movie_file);
      CHECK(core::CommandByEffect(c.effect) == &c);
    }
    // Compares addresses: the lookup must return the table's own entry, not an equal copy. That is
    // why the loop takes c by reference.
    CHECK(core::CommandByField(c.field) == &c);
    // Positions count from 1, so position 1 is index 0. A slot holds a single entry, so two
    // commands with the same position cannot both pass.
    CHECK(core::CommandsInRibbonOrder()[size_t(c.position - 1)] == &c);
  }
  CHECK_EQ(ids.size(), size_t(17));
  CHECK_EQ(actions.size(), size_t(17));
  CHECK_EQ(dispids.size(), size_t(17));
  // The other four of the 17 commands play no effect.
  CHECK_EQ(effects.size(), size_t(13));
  CHECK_EQ(fields.size(), size_t(17));
  // The set is ordered, so its ends are the smallest and largest field. Seventeen different
  // numbers from 1 to 17 leave no gap.
  CHECK_EQ(*fields.begin(), 1);
  CHECK_EQ(*fields.rbegin(), 17);
  // Menu separator only before About, whose style is the default one.
  for (const auto& c : cmds) CHECK_EQ(c.begin_group, c.action == core::Action::About);
}

TEST_CASE("menu fields: tags, effect 13 in objButton16, close in objButton17") {
  struct Row {
    int field;
    core::Action action;
    int effect;
    const char16_t* tag;
    const char16_t* caption;
  };
  // The number in the tag is the field's, not the effect's: effect 13 sits in field 16 as
  // Button16. The tags are also separate from the ribbon ids, although they look alike: Button13
  // inserts a GIF here but plays an effect in the ribbon. Rows without an effect expect 0.
  const Row rows[] = {
      {1, core::Action::Effect, 1, u"Button1", u"飞鹰展翅(&A)"},
      {12, core::Action::Effect, 12, u"Button12", u"礼花绽放(&L)"},
      {13, core::Action::InsertGif, 0, u"Button13", u"插入GIF动画(&GIF)"},
      {14, core::Action::InsertFlash, 0, u"Button14", u"插入Flash动画(&Flash)"},
      {15, core::Action::About, 0, u"Button15", u"关于本插件(&About)"},
      {16, core::Action::Effect, 13, u"Button16", u"金鱼漫游(&M)"},
      {17, core::Action::CloseAnimation, 0, u"Button17", u"关闭动画(&N)"},
  };
  for (const Row& r : rows) {
    const core::Command* c = core::CommandByField(r.field);
    // Stops here on a null result, since the checks below read through the pointer.
    REQUIRE(c);
    CHECK(c->action == r.action);
    CHECK_EQ(c->effect, r.effect);
    CHECK_EQ(core::MenuTag(*c), std::u16string(r.tag));
    // Wrapped in strings so that the characters are compared; two plain pointers would compare by
    // address.
    CHECK_EQ(std::u16string(c->menu_caption), std::u16string(r.caption));
  }
  // The file's letter follows the effect's number: 1 is A, 7 is G, 13 is M.
  CHECK_EQ(std::u16string(core::EffectFile(1)), std::u16string(u"A.dll"));
  CHECK_EQ(std::u16string(core::EffectFile(7)), std::u16string(u"G.dll"));
  CHECK_EQ(std::u16string(core::EffectFile(13)), std::u16string(u"M.dll"));
  // Numbers just outside 1 to 13 give null. 0 is also what commands without an effect carry.
  CHECK(core::EffectFile(0) == nullptr);
  CHECK(core::EffectFile(14) == nullptr);
}

TEST_CASE("_Connect members in their published order with unique dispatch ids") {
  const char16_t* const order[] = {
      u"Xlb", u"xlapp", u"xlApp2", u"Commick", u"IRibbonExtensibility_GetCustomUI", u"GetRibbonXML",
      u"one", u"two", u"three", u"特效一s", u"特效二s", u"特效三s", u"特效四s", u"特效五s", u"特效六s",
      u"特效七s", u"特效八s", u"特效九s", u"特效十s", u"特效十一s", u"特效十二s", u"特效十三s",
      u"Closes", u"发邮件",
  };
  const auto& members = core::ConnectMembers();
  // The loop indexes order by the size of members, so the sizes must agree before it runs.
  REQUIRE_EQ(members.size(), sizeof order / sizeof order[0]);
  std::set<int> ids;
  for (size_t i = 0; i < members.size(); ++i) {
    // Names are checked by index: a member added in the middle shifts all after it and fails from
    // there on.
    CHECK_EQ(std::u16string(members[i].name), std::u16string(order[i]));
    ids.insert(members[i].dispid);
    // Members that belong to no command have a null pointer here. For the others both tables must
    // give the same dispatch id.
    if (members[i].command) CHECK_EQ(members[i].command->dispid, members[i].dispid);
  }
  CHECK_EQ(ids.size(), members.size());
}

}  // namespace
