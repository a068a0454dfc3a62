// The overlay commands, played through the add-in's client of the player
// (wren_client/player.h): the thirteen built-in effects and closing the overlay.
// Failures of the script runtime or the player throw com::Error; nothing is shown
// for them.
#pragma once

#include <string>

#include "core/commands.h"

namespace wren_client {

// Plays `name` from the add-in folder in the overlay (closing what plays first).
// False, with nothing else done, when the file is not there.
bool PlayEffectFile(const std::wstring& name);

// Plays the movie of `effect`, a row of the command table whose action is Effect, or
// tells the user that its file is missing.
void RunEffect(const core::Command& effect);

// Closes the overlay if the player's file lies in the add-in folder.
void CloseAnimation();

// A test of the player: reads the frame size of "c:\wren.swf", shows width and
// height, then plays "C:\wren.swf" (no file test, no close first).
void Commick();

// The message for a missing effect file.
extern const wchar_t kMissingFilePrompt[];  // L"文件不完整,请重装安装!"
extern const wchar_t kMissingFileTitle[];   // L"友情提示"
constexpr unsigned kMissingFileStyle = 64;  // MB_OK | MB_ICONINFORMATION

}  // namespace wren_client
