// Shared pieces of the add-in's Wine tests: an installed copy of the add-in, a
// session of the substitute host with the add-in loaded, and text helpers.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "testhost/addin.h"
#include "testhost/host.h"
#include "testhost/msgbox.h"
#include "testhost/support.h"
#include "testkit.h"

namespace fixture {

using testhost::U8;

std::wstring AddinModule();     // the built Tessaly.dll
std::wstring PlayerModule();    // the built recplayer.dll
// Skips the case when the add-in has not been built.
void RequireAddin();

// The add-in copied into a folder of its own (or `folder`) with the given files
// beside it, and registered for the current user until the object goes away.
// `files` lists names with a dot as they are ("wren.dll") and runs of letters as
// movies ("ABC" for A.dll, B.dll and C.dll).
class Installation {
 public:
  explicit Installation(const std::wstring& files = L"wren.dll ABCDEFGHIJKLM", const std::wstring& folder = L"");
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const std::wstring& folder() const { return folder_; }
  // The folder joined with a file name, with one separator.
  std::wstring file(const std::wstring& name) const;
  void Remove(const std::wstring& name) const;
  void Add(const std::wstring& name);
  HRESULT registered() const { return registered_; }

 private:
  std::unique_ptr<testhost::TempDir> temp_;
  std::wstring folder_, module_;
  HRESULT registered_ = E_FAIL;
  bool machine_ = false;
  std::vector<std::wstring> created_;  // files to delete when the folder is not ours
};

// A drive root to install into: a drive letter mapped to a temporary folder, or
// else the root of C: itself (only when it holds none of the files we put there).
class DriveRoot {
 public:
  DriveRoot();
  bool ok() const { return !root_.empty(); }
  const std::wstring& root() const { return root_; }

 private:
  testhost::TempDir target_;
  std::unique_ptr<testhost::DriveMapping> mapping_;
  std::wstring root_;
};

// A host of a given version with the add-in loaded the way Excel loads it and its
// message boxes recorded.
class Session {
 public:
  explicit Session(const std::wstring& version = L"12.0");
  // Load, record message boxes, connect (and fetch the ribbon on 12 and later).
  testhost::Outcome Start();
  // Shuts the add-in down and checks that every host reference came back.
  void End();

  testhost::Host host;
  testhost::AddinHost addin;
  std::unique_ptr<testhost::MessageBoxRecorder> boxes;

  std::vector<testhost::MessageBox> messages() const;
  // The menu button whose tag is `tag`, or null.
  testhost::Control* MenuButton(const std::wstring& tag) const;
};

// The date part of a connection label today: weekday name, blank, yyyy-mm-dd.
std::wstring TodayLabelDate();
extern const wchar_t kAnnouncement[];
// The ribbon XML for a given group label.
std::wstring ExpectedRibbon(const std::wstring& label);

}  // namespace fixture

#define CHECK_WEQ(a, b) CHECK_EQ(::testhost::U8(a), ::testhost::U8(b))
