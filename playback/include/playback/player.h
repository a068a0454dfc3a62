// The animation player component ("Reelix.CoReelix", server file "wren.dll" beside
// the add-in), created anew for every use and called by name. Also the two platform
// services the overlay commands need: the add-in folder and the file test.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "com/ptr.h"
#include "com/variant.h"

namespace playback {

extern const wchar_t kPlayerProgId[];  // L"Reelix.CoReelix"
extern const wchar_t kPlayerFile[];    // L"wren.dll"

class Player {
 public:
  // A new instance by ProgID; throws com::Error when the player is not registered.
  static Player Create();

  void CloseFlash();
  // PlayFlash(0, path): starts the overlay and returns while it plays.
  void PlayFlash(const std::wstring& path);
  // ReadSWFHeader(path, width, height) with the path by reference; the two outputs
  // as the player stored them.
  struct FrameSize {
    com::Variant width, height;
  };
  FrameSize ReadSWFHeader(const std::wstring& path);

 private:
  explicit Player(com::Ptr<IDispatch> obj) : obj_(std::move(obj)) {}
  com::Ptr<IDispatch> obj_;
};

// "Scripting.FileSystemObject", held for the length of one command.
class FileSystem {
 public:
  FileSystem();  // throws com::Error when the script runtime is missing
  // FileExists(path); a result that is not true counts as false.
  bool FileExists(const std::wstring& path);

 private:
  com::Ptr<IDispatch> fso_;
};

// The folder of the add-in's own module file ("D:\" at a drive root).
std::wstring AddinFolder();
// AddinFolder(), "\" unless it ends in one, then `name`.
std::wstring AddinFilePath(const std::wstring& name);

}  // namespace playback
