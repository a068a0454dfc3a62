// What the tests of the two insertion commands share: running a command through
// either entry, the host calls it made, the files it is given.
#pragma once

#include <string>
#include <vector>

#include "testhost/fixture.h"
#include "testhost/pictures.h"

namespace insertion {

// The entry a command runs from: the ribbon button on a host of version 12, or the
// classic menu item on a host of version 11.
enum class Entry { Ribbon, Menu };
inline const wchar_t* HostVersion(Entry e) { return e == Entry::Ribbon ? L"12.0" : L"11.0"; }
inline const char* EntryName(Entry e) { return e == Entry::Ribbon ? "ribbon" : "menu"; }
inline constexpr Entry kEntries[] = {Entry::Ribbon, Entry::Menu};

// Runs `body(session, entry)` for the ribbon, then the menu, each time in a session
// of its own on that entry's host, started before (the case requires it) and ended
// after; `what` and the entry's name head the case's notes.
template <typename Body>
void ForEachEntry(const std::string& what, Body body) {
  for (Entry e : kEntries) {
    testkit::note(what.empty() ? std::string(EntryName(e)) : what + ", " + EntryName(e));
    fixture::Session s(HostVersion(e));
    REQUIRE(s.Start().ok());
    body(s, e);
    s.End();
  }
}

struct Command {
  const wchar_t* ribbon_id;
  const wchar_t* menu_tag;
};
constexpr Command kGif{L"Button21", L"Button13"};
constexpr Command kFlash{L"Button22", L"Button14"};

// Clicks the command's button or menu item; the outcome as the host sees it.
inline testhost::Outcome Run(fixture::Session& s, Entry e, Command c) {
  if (e == Entry::Ribbon) return s.addin.Click(c.ribbon_id);
  testhost::Control* item = s.MenuButton(c.menu_tag);
  if (!item) return {E_FAIL, S_OK, L"no menu item " + std::wstring(c.menu_tag)};
  testhost::EventResult r = s.host.Click(item);
  return {r.hr, r.hr == DISP_E_EXCEPTION ? E_FAIL : S_OK, r.description};
}

// The host calls made from journal entry `from` on, as text.
inline std::vector<std::wstring> CallsSince(const testhost::Host& host, size_t from) {
  std::vector<std::wstring> out;
  for (size_t i = from; i < host.journal().size(); ++i) out.push_back(host.journal()[i].Text());
  return out;
}

// Equal lists; otherwise notes the first difference.
inline bool Same(const std::vector<std::wstring>& got, const std::vector<std::wstring>& expected) {
  for (size_t i = 0; i < got.size() || i < expected.size(); ++i) {
    std::wstring g = i < got.size() ? got[i] : L"(nothing)", e = i < expected.size() ? expected[i] : L"(nothing)";
    if (g == e) continue;
    testkit::note("entry " + std::to_string(i + 1) + " of " + std::to_string(got.size()) + ":\n      got:      " +
                  testhost::U8(g) + "\n      expected: " + testhost::U8(e));
    return false;
  }
  return true;
}

inline bool Write(const std::wstring& path, const pictures::Bytes& bytes) {
  return testhost::WriteFileText(path, std::string(bytes.begin(), bytes.end()));
}

// Both commands: the active cell's corner, then the new object, selected.
inline std::vector<std::wstring> CellThenAdd(const std::wstring& class_type, const std::wstring& width,
                                             const std::wstring& height, const std::wstring& top = L"R8 30.75",
                                             const std::wstring& left = L"R8 96") {
  return {L"Application.ActiveCell get()",
          L"Range.Top get()",
          L"Application.ActiveCell get()",
          L"Range.Left get()",
          L"Application.ActiveSheet get()",
          L"Worksheet.OLEObjects get()",
          L"OLEObjects.Add method(ClassType:=\"" + class_type + L"\", Link:=False, DisplayAsIcon:=False, Width:=" +
              width + L", Height:=" + height + L", Top:=" + top + L", Left:=" + left + L")",
          L"OLEObject.Select method()"};
}

// The selection's name, and the object of that name.
inline std::vector<std::wstring> FetchByName(const std::wstring& name) {
  return {L"Application.Selection get()", L"OLEObject.Name get()", L"Application.ActiveSheet get()",
          L"Worksheet.OLEObjects get(\"" + name + L"\")"};
}

inline void Append(std::vector<std::wstring>& to, const std::vector<std::wstring>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// An uncompressed movie with nothing on its stage of width x height twips: `frames`
// frames at `fps` (whole frames a second).
inline pictures::Bytes BlankMovie(uint32_t width, uint32_t height, uint16_t frames = 1, uint8_t fps = 24) {
  pictures::Bytes b = {'F', 'W', 'S', 8, 0, 0, 0, 0};
  // The stage rectangle: 15-bit fields xmin, xmax, ymin, ymax after their width.
  uint64_t bits = 0;
  int n = 0;
  auto put = [&](uint32_t v, int count) {
    for (int i = count - 1; i >= 0; --i) {
      bits = (bits << 1) | ((v >> i) & 1);
      if (++n == 8) {
        b.push_back(uint8_t(bits));
        bits = 0;
        n = 0;
      }
    }
  };
  put(15, 5);
  for (uint32_t v : {0u, width, 0u, height}) put(v, 15);
  while (n) put(0, 1);
  b.insert(b.end(), {0x00, fps, uint8_t(frames), uint8_t(frames >> 8)});  // rate (8.8), frame count
  for (uint16_t i = 0; i < frames; ++i) b.insert(b.end(), {0x40, 0x00});  // ShowFrame
  b.insert(b.end(), {0x00, 0x00});                                        // End
  for (int i = 0; i < 4; ++i) b[size_t(4 + i)] = uint8_t(b.size() >> (8 * i));
  return b;
}

// The closing message of both commands.
inline constexpr wchar_t kPrompt[] =
    L"动画已经插入，单击工作表标签上其它工作表名，再返回本工作表即可实现刷新，从而观看动画。";

}  // namespace insertion
