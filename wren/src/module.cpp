// wren.dll as a COM server: its classes (the player, the movie control and the GIF
// converter), type library and interfaces, from which the server kit (com/module.h)
// makes the exports (registration for the whole machine or the current user).
#include <windows.h>

#include "com/module.h"
#include "control/movie_control.h"
#include "control/movie_identity.h"
#include "gif_converter.h"
#include "gif_identity.h"
#include "identity.h"
#include "overlay.h"
#include "reelix.h"

namespace {

// What makes the movie control a control for containers and their toolboxes: its
// misc status, toolbox bitmap and component categories (an ActiveX control, safe
// for initializing; not safe for scripting).
static_assert(player::kMovieMiscStatus == 131473 && player::kMovieToolboxBitmap == 1, "the keys below say so");
const com::ClassKey kMovieKeys[] = {
    {L"Control", nullptr},
    {L"MiscStatus", L"0"},
    {L"MiscStatus\\1", L"131473"},
    {L"ToolboxBitmap32", L", 1", true},
    {L"Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}", nullptr},  // control
    {L"Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", nullptr},  // safe for initializing
};

const com::ServedClass kClasses[] = {
    {player::kClsidCoReelix, player::kProgId, player::kClassName, L"Apartment", &player::NewCoReelix},
    {player::kClsidMovie, player::kMovieProgId, player::kMovieDescription, L"Apartment", &player::NewMovieControl,
     player::kMovieCurrentProgId, kMovieKeys},
    {player::kClsidGifConverter, player::kGifProgId, player::kGifDescription, L"Apartment", &player::NewGifConverter}};
const com::InterfaceEntry kInterfaces[] = {{player::kIidCoReelix, player::kInterfaceName},
                                           {player::kIidMovie, player::kMovieInterfaceName},
                                           {player::kIidGifConverter, player::kGifInterfaceName}};

const com::ServerModule kModule{
    L"wren.dll",
    kClasses,
    kInterfaces,
    {player::kLibId, player::kLibMajor, player::kLibMinor, player::kLibLcid, player::kLibDescription},
    {}};  // no host keys

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) com::SetModuleInstance(instance);
  // Unloaded by FreeLibrary (never at process exit, where the overlay thread may
  // have been cut off anywhere): the overlay thread has ended, since it held a
  // reference to this module.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) player::ForgetOverlayAtUnload();
  return TRUE;
}

COM_SERVER_EXPORTS(kModule)
