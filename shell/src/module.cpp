// The module as a COM server: its classes, type library, interfaces and the host's
// add-in key, from which the server kit (com/module.h) makes the exports.
#include <windows.h>

#include "cbevents.h"
#include "com/module.h"
#include "connect.h"
#include "shell/identity.h"

namespace shell {
namespace {

com::Ptr<IUnknown> NewConnect() { return com::Ptr<IUnknown>::attach(static_cast<IConnect*>(new Connect)); }
com::Ptr<IUnknown> NewSink() { return com::Ptr<IUnknown>(NewCbEvents().get()); }

const com::ServedClass kClasses[] = {
    {kClsidConnect, kProgIdConnect, kProgIdConnect, L"Apartment", &NewConnect},
    {kClsidCbEvents, kProgIdCbEvents, kProgIdCbEvents, L"Apartment", &NewSink},
};

const com::InterfaceEntry kInterfaces[] = {{kIidConnect, L"_Connect"}, {kIidCbEvents, L"_cbEvents"}};

// Excel's COM add-in key: the host lists the add-in and loads it at every start.
// It lives under the current user whichever scope the classes take.
const com::RegistryValue kAddinValues[] = {
    com::TextValue(L"FriendlyName", kAddinFriendlyName),
    com::TextValue(L"Description", kAddinFriendlyName),
    com::NumberValue(L"LoadBehavior", kAddinLoadBehavior),
};
const com::HostKey kHostKeys[] = {{HKEY_CURRENT_USER, kAddinKey, kAddinValues}};

const com::ServerModule kModule{L"Tessaly",
                                kClasses,
                                kInterfaces,
                                {kLibId, kLibMajor, kLibMinor, kLibLcid, kLibDescription},
                                kHostKeys};

}  // namespace
}  // namespace shell

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    com::SetModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

COM_SERVER_EXPORTS(shell::kModule)
