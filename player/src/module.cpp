// wren.dll as a COM server: its one class, type library and interface, from which
// the server kit (com/module.h) makes the exports (registration for the whole
// machine or the current user).
#include <windows.h>

#include "com/module.h"
#include "identity.h"
#include "overlay.h"
#include "reelix.h"

namespace {

const com::ServedClass kClasses[] = {
    {player::kClsidCoReelix, player::kProgId, player::kClassName, L"Apartment", &player::NewCoReelix}};
const com::InterfaceEntry kInterfaces[] = {{player::kIidCoReelix, player::kInterfaceName}};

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
