/*
 * Puts a registered copy of the add-in on disk, runs it against a substitute host and supplies the
 * texts that tests compare with. An Installation comes first, since it copies and registers the
 * module; a Session then loads it, starts recording its message boxes and connects it, in that
 * order. End takes the session down and checks the host's references, and the Installation's
 * destructor undoes the registration afterwards. Paths, flags and created files kept by the
 * Installation tell its destructor what to undo.
 */
#include "fixture.h"

#include <objbase.h>

namespace fixture {
namespace {

// Registration checks and add-in objects need COM on this thread, so it enters a single-threaded
// apartment before the cases run.
void StartCom() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
TESTKIT_ON_START(StartCom);

}  // namespace

std::wstring AddinModule() { return testhost::WindowsPath(TESSALY_ADDIN_MODULE); }
std::wstring PlayerModule() { return testhost::WindowsPath(TESSALY_RECPLAYER_MODULE); }

void RequireAddin() {
  if (!testhost::FileExists(AddinModule())) SKIP("the add-in module is not built yet");
}

Installation::Installation(const std::wstring& files, const std::wstring& folder) {
  if (folder.empty()) {
    temp_ = std::make_unique<testhost::TempDir>(L"addin");
    folder_ = temp_->path();
  } else {
    folder_ = folder;
  }
  module_ = file(L"Tessaly.dll");
  // When the copy fails, registered_ keeps its initial E_FAIL and no companion files are written.
  if (!testhost::CopyInto(AddinModule(), module_)) return;
  if (!temp_) created_.push_back(module_);
  // "wren.dll" and single letters standing for "A.dll" ..
  size_t i = 0;
  // For "wren.dll ABC" the first word ends at 8 and is added whole; i becomes 9, the next search
  // finds no blank, and the rest gives A.dll, B.dll and C.dll. An empty list skips the loop, and a
  // doubled blank gives an empty word that adds nothing.
  while (i < files.size()) {
    size_t end = files.find(L' ', i);
    std::wstring word = files.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
    if (word.find(L'.') != std::wstring::npos) Add(word);
    else
      for (wchar_t c : word) Add(std::wstring(1, c) + L".dll");
    if (end == std::wstring::npos) break;
    i = end + 1;
  }
  registered_ = testhost::SelfRegister(module_, true, true);
  // Wine's COM does not read the per-user classes: register for the machine too.
  if (SUCCEEDED(registered_) && !testhost::ProgIdResolves(L"Corvane.Connect")) {
    registered_ = testhost::SelfRegister(module_, false, true);
    // Set whatever the second registration returned, so the destructor also undoes the
    // machine-wide one.
    machine_ = true;
  }
}

Installation::~Installation() {
  // Order matters: unregistering needs the module file, and Windows will not delete a DLL that is
  // still loaded, so unused libraries are freed before the files go. A temporary folder is a
  // member and is destroyed after this body.
  testhost::SelfRegister(module_, true, false);
  if (machine_) testhost::SelfRegister(module_, false, false);
  CoFreeUnusedLibraries();
  for (const std::wstring& f : created_) DeleteFileW(f.c_str());
}

std::wstring Installation::file(const std::wstring& name) const {
  // A drive root already ends in a backslash: "C:\" gives "C:\A.dll", while "C:\x" gives
  // "C:\x\A.dll".
  return folder_ + (!folder_.empty() && folder_.back() == L'\\' ? L"" : L"\\") + name;
}
void Installation::Remove(const std::wstring& name) const { DeleteFileW(file(name).c_str()); }
void Installation::Add(const std::wstring& name) {
  // Only files really written into a folder we do not own are listed for deletion.
  if (testhost::WriteFileText(file(name), "FWS test file\n") && !temp_) created_.push_back(file(name));
}

DriveRoot::DriveRoot() : target_(L"drive") {
  mapping_ = std::make_unique<testhost::DriveMapping>(target_.path());
  if (mapping_->ok()) {
    root_ = mapping_->root();
    return;
  }
  // An Installation here would overwrite these names and later delete them, so one existing entry
  // leaves root_ empty and ok() false.
  for (const wchar_t* f : {L"C:\\Tessaly.dll", L"C:\\wren.dll", L"C:\\A.dll", L"C:\\B.dll"})
    if (GetFileAttributesW(f) != INVALID_FILE_ATTRIBUTES) return;
  root_ = L"C:\\";
}

// The add-in side refers to the host, so host must stay declared before addin: built first,
// destroyed last.
Session::Session(const std::wstring& version) : host(version), addin(host) {}

testhost::Outcome Session::Start() {
  testhost::Outcome o = addin.Load();
  if (!o.ok()) return o;
  // The recorder needs the loaded module, and must be in place before Connect, which can already
  // show a box.
  boxes = std::make_unique<testhost::MessageBoxRecorder>(addin.module());
  // A message box that is not recorded would wait for a click that never comes.
  if (!boxes->patched()) return {E_FAIL, S_OK, L"the add-in's MessageBoxW import cannot be recorded"};
  return addin.Connect();
}

void Session::End() {
  // The recorder goes before the add-in is shut down. From here messages() returns an empty list,
  // so tests read it before End.
  boxes.reset();
  testhost::Outcome o = addin.Shutdown();
  CHECK(o.ok());
  if (!host.outstanding().empty()) testkit::note("still referenced:\n" + U8(host.DescribeOutstanding()));
  CHECK(host.outstanding().empty());
}

std::vector<testhost::MessageBox> Session::messages() const {
  return boxes ? boxes->boxes() : std::vector<testhost::MessageBox>{};
}

testhost::Control* Session::MenuButton(const std::wstring& tag) const {
  // The first match in the host's order wins; a button that was never added gives null.
  for (testhost::Control* c : host.added_buttons())
    if (c->tag() == tag) return c;
  return nullptr;
}

const wchar_t kAnnouncement[] = L"   《Halvery》上市，全方位剖析VBA开发之道，详情见百度、Google";

std::wstring TodayLabelDate() {
  // Weekday and date come from one reading of the clock, so midnight cannot split them. The
  // weekday is in the user's language; the date takes ten characters plus the terminator.
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t day[64];
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, L"dddd", day, 64);
  wchar_t date[16];
  swprintf(date, 16, L"%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  return std::wstring(day) + L" " + date;
}

std::wstring ExpectedRibbon(const std::wstring& label) {
  struct Button {
    const wchar_t *id, *label, *image, *action;
  };
  // The array order is the order in the XML. These ids are not the menu's tags: the close command
  // is Button16 here but Button17 in the menu.
  static const Button kButtons[] = {
      {L"Button21", L"插入GIF动画", L"AccountMenu", L"one"},
      {L"Button22", L"插入Flash动画", L"FormulaMoreFunctionsMenu", L"two"},
      {L"Button1", L"飞鹰展翅", L"AccountMenu", L"特效一s"},
      {L"Button2", L"圣诞礼物", L"FormulaMoreFunctionsMenu", L"特效二s"},
      {L"Button3", L"红花漂落", L"Chart3DColumnChart", L"特效三s"},
      {L"Button4", L"蜻蜓纷飞", L"AppointmentColorDialog", L"特效四s"},
      {L"Button5", L"美丽花框", L"Club", L"特效五s"},
      {L"Button6", L"精致时钟", L"BlogHomePage", L"特效六s"},
      {L"Button10", L"双蝶隐现", L"AccountMenu", L"特效七s"},
      {L"Button11", L"可爱小鸟", L"FormulaMoreFunctionsMenu", L"特效八s"},
      {L"Button12", L"蝶戏花间", L"Chart3DColumnChart", L"特效九s"},
      {L"Button13", L"兰花与蝶", L"AppointmentColorDialog", L"特效十s"},
      {L"Button14", L"花辨纷飞", L"Club", L"特效十一s"},
      {L"Button15", L"礼花绽放", L"BlogHomePage", L"特效十二s"},
      {L"Button17", L"金鱼漫游", L"FormulaMoreFunctionsMenu", L"特效十三s"},
      {L"Button16", L"关闭动画", L"AccountMenu", L"Closes"},
      {L"Button7", L"关于本工具", L"ChartTypeOtherInsertGallery", L"three"},
  };
  // The text is meant to match exactly, including the blanks before the closing brackets here and
  // in the group's end tag. The label is inserted as it stands.
  std::wstring x = L"<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\" >";
  x += L"<ribbon><tabs><tab id=\"CustomTab\" label=\"Tessaly\" insertAfterMso=\"TabHome\">";
  x += L"<group id=\"Corvane\" label=\"" + label + L"\">";
  for (const Button& b : kButtons)
    x += std::wstring(L"<button id=\"") + b.id + L"\" label=\"" + b.label + L"\" size=\"large\" imageMso=\"" + b.image +
         L"\" onAction=\"" + b.action + L"\" />";
  x += L"</group ></tab></tabs></ribbon></customUI>";
  return x;
}

}  // namespace fixture
