// The contracts between the Windows modules (GUIDs, how the host loads the add-in,
// how calls are made) are in com/README.md: read it before using this library.
// The Office and Excel interfaces the add-in talks to, declared from their published
// identities: the add-in connection interface, the ribbon's extensibility and
// control interfaces, and the event interfaces of the application and of command
// bar buttons. Everything else of the host is reached by name through IDispatch.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "com/dispatch.h"

namespace office {

// {000208D5-0000-0000-C000-000000000046}: Excel's Application (dual).
constexpr IID IID_ExcelApplication = {0x000208D5, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00024413-0000-0000-C000-000000000046}: Excel's application events.
constexpr IID DIID_AppEvents = {0x00024413, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000C0351-0000-0000-C000-000000000046}: command bar button events.
constexpr IID DIID_CommandBarButtonEvents = {0x000C0351, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000C0396-0000-0000-C000-000000000046}
constexpr IID IID_IRibbonExtensibility = {0x000C0396, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000C0395-0000-0000-C000-000000000046}
constexpr IID IID_IRibbonControl = {0x000C0395, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {B65AD801-ABAF-11D0-BB8B-00A0C90F2744}
constexpr IID IID_IDTExtensibility2 = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};

// Dispatch ids of the events we handle.
constexpr DISPID kDispidWorkbookBeforeClose = 0x622;  // (Wb, Cancel*)
constexpr DISPID kDispidButtonClick = 1;              // (Ctrl, CancelDefault*)

// Command bar constants.
constexpr long kControlButton = 1;     // msoControlButton
constexpr long kControlPopup = 10;     // msoControlPopup
constexpr long kButtonIconAndCaption = 3;  // msoButtonIconAndCaption

enum ConnectMode { ext_cm_AfterStartup = 0, ext_cm_Startup = 1, ext_cm_External = 2, ext_cm_CommandLine = 3 };
enum DisconnectMode { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

// The add-in connection interface (dual; dispatch ids 1 to 5 in this order).
struct IDTExtensibility2 : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, ConnectMode mode, IDispatch* addin_inst,
                                                 SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDisconnection(DisconnectMode mode, SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) = 0;
};

// The ribbon asks the add-in for its XML through this (dual; GetCustomUI is dispatch id 1).
struct IRibbonExtensibility : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR ribbon_id, BSTR* ribbon_xml) = 0;
};

// The control passed to ribbon callbacks (dual; Id 1, Context 2, Tag 3).
struct IRibbonControl : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Id(BSTR* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Context(IDispatch** context) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Tag(BSTR* tag) = 0;
};

}  // namespace office

COM_INTERFACE_IID(office::IDTExtensibility2, office::IID_IDTExtensibility2)
COM_INTERFACE_IID(office::IRibbonExtensibility, office::IID_IRibbonExtensibility)
