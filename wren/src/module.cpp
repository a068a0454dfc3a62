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
static_assert(wren::kMovieMiscStatus == 131473 && wren::kMovieToolboxBitmap == 1, "the keys below say so");
const com::ClassKey kMovieKeys[] = {
    {L"Control", nullptr},
    {L"MiscStatus", L"0"},
    {L"MiscStatus\\1", L"131473"},
    {L"ToolboxBitmap32", L", 1", true},
    {L"Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}", nullptr},  // control
    {L"Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", nullptr},  // safe for initializing
};

const com::ServedClass kClasses[] = {
    {wren::kClsidCoReelix, wren::kProgId, wren::kClassName, L"Apartment", &wren::NewCoReelix},
    {wren::kClsidMovie, wren::kMovieProgId, wren::kMovieDescription, L"Apartment", &wren::NewMovieControl,
     wren::kMovieCurrentProgId, kMovieKeys},
    {wren::kClsidGifConverter, wren::kGifProgId, wren::kGifDescription, L"Apartment", &wren::NewGifConverter}};
const com::InterfaceEntry kInterfaces[] = {{wren::kIidCoReelix, wren::kInterfaceName},
                                           {wren::kIidMovie, wren::kMovieInterfaceName},
                                           {wren::kIidGifConverter, wren::kGifInterfaceName}};

const com::ServerModule kModule{
    L"wren.dll",
    kClasses,
    kInterfaces,
    {wren::kLibId, wren::kLibMajor, wren::kLibMinor, wren::kLibLcid, wren::kLibDescription},
    {}};  // no host keys

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) com::SetModuleInstance(instance);
  // Unloaded by FreeLibrary (never at process exit, where the overlay thread may
  // have been cut off anywhere): the overlay thread has ended, since it held a
  // reference to this module.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) wren::ForgetOverlayAtUnload();
  return TRUE;
}

COM_SERVER_EXPORTS(kModule)
