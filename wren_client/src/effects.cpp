/*
 * Turns overlay commands into calls on a player created anew for each command. Files are looked up
 * through the script runtime before a player is created, except in Commick, which uses fixed
 * paths. A missing effect file is reported to the user, while other failures leave as exceptions.
 */
#include "wren_client/effects.h"

#include <windows.h>

#include "com/error.h"
#include "com/server.h"
#include "wren_client/player.h"
#include "core/commands.h"
#include "core/wide.h"

namespace wren_client {

const wchar_t kMissingFilePrompt[] = L"文件不完整,请重装安装!";
const wchar_t kMissingFileTitle[] = L"友情提示";

namespace {
const wchar_t kHostTitle[] = L"Microsoft Excel";
}  // namespace

bool PlayEffectFile(const std::wstring& name) {
  FileSystem fs;
  const std::wstring path = com::ModuleFilePath(name);
  // Tested before the player is touched, so a missing file leaves a running overlay alone.
  if (!fs.FileExists(path)) return false;
  Player player = Player::Create();
  player.CloseFlash();
  player.PlayFlash(path);
  return true;
}

void RunEffect(const core::Command& effect) {
  if (effect.action != core::Action::Effect || !effect.movie_file)
    throw com::Error(E_INVALIDARG, L"The command is not an effect");
  if (PlayEffectFile(core::Wide(effect.movie_file))) return;
  MessageBoxW(GetActiveWindow(), kMissingFilePrompt, kMissingFileTitle, kMissingFileStyle);
}

void CloseAnimation() {
  FileSystem fs;
  // Without this test, Create would throw where the player is absent; here closing then simply
  // does nothing.
  if (!fs.FileExists(com::ModuleFilePath(kPlayerFile))) return;
  Player::Create().CloseFlash();
}

void Commick() {
  Player player = Player::Create();
  Player::FrameSize size = player.ReadSWFHeader(L"c:\\wren.swf");
  // A message box without a title of its own shows the host's name.
  MessageBoxW(GetActiveWindow(), size.width.AsString().c_str(), kHostTitle, MB_OK);
  MessageBoxW(GetActiveWindow(), size.height.AsString().c_str(), kHostTitle, MB_OK);
  player.PlayFlash(L"C:\\wren.swf");
}

}  // namespace wren_client
