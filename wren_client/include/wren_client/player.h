// The add-in's side of the player's automation interface: the animation player
// component ("Reelix.CoReelix", server file "wren.dll" beside the add-in) and its GIF
// converter, each created anew for every use and called by name, never through the
// player's own headers. Also the file test the overlay commands need, from the
// script runtime.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "com/ptr.h"
#include "com/variant.h"

namespace wren_client {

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

// The player's GIF converter ("Reelix.GifConverter", in the same server file): a
// movie converted into an animated GIF file on a thread of the player, while the
// caller goes on with its messages and reads the progress.
class GifConverter {
 public:
  // A new instance by ProgID; throws com::Error when it is not registered.
  static GifConverter Create();

  // Starts converting `movie` into the file `target` at `width` x `height` pixels;
  // returns at once.
  void Start(const std::wstring& movie, const std::wstring& target, long width, long height);
  bool Done();
  long FramesDone();
  long FramesTotal();  // 0 until known
  void Cancel();       // asks the conversion to stop; it ends soon after
  // Waits for the conversion to end; throws com::Error with its reason when it failed.
  void Finish();
  // After a Finish that succeeded: whether the movie was cut at the conversion's
  // limit of length.
  bool Cut();

 private:
  explicit GifConverter(com::Ptr<IDispatch> obj) : obj_(std::move(obj)) {}
  com::Ptr<IDispatch> obj_;
};
extern const wchar_t kGifConverterProgId[];  // L"Reelix.GifConverter"

// "Scripting.FileSystemObject", held for the length of one command.
class FileSystem {
 public:
  FileSystem();  // throws com::Error when the script runtime is missing
  // FileExists(path); a result that is not true counts as false.
  bool FileExists(const std::wstring& path);

 private:
  com::Ptr<IDispatch> fso_;
};

}  // namespace wren_client
