// Loads a COM add-in the way Excel does and drives it: find the class by ProgID,
// create it, connect it with the application, ask for its ribbon XML, click ribbon
// buttons (the button's onAction method, called by name with an IRibbonControl),
// and shut it down.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "com/office.h"
#include "com/ptr.h"
#include "com/variant.h"
#include "testhost/host.h"

namespace testhost {

// The outcome of one call into the add-in.
struct Outcome {
  HRESULT hr = S_OK;           // what the call returned
  HRESULT scode = S_OK;        // EXCEPINFO's code when hr is DISP_E_EXCEPTION
  std::wstring description;    // EXCEPINFO's (or IErrorInfo's) text
  bool ok() const { return SUCCEEDED(hr); }
  std::wstring Text() const;   // "S_OK" or "0x80020009 (0x800A03EC: text)"
};

// One element of an XML text: its name and attributes in document order.
struct XmlElement {
  std::wstring name;  // "button"; closing tags are "/group"
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  std::wstring attribute(const std::wstring& name) const;
};
// A tolerant reader of the ribbon XML's tags (no entities, no text content).
std::vector<XmlElement> ParseTags(const std::wstring& xml);

class AddinHost {
 public:
  explicit AddinHost(Host& host, std::wstring progid = L"Corvane.Connect");
  ~AddinHost();  // shuts down if still loaded
  AddinHost(const AddinHost&) = delete;
  AddinHost& operator=(const AddinHost&) = delete;

  // CLSIDFromProgID, CoCreateInstance (in-process, IUnknown), QI IDTExtensibility2.
  Outcome Load();
  // OnConnection; on hosts of version 12 and later, then GetCustomUI.
  Outcome Connect();
  Outcome GetCustomUI(const std::wstring& ribbon_id, std::wstring& xml);
  const std::wstring& ribbon_xml() const { return ribbon_xml_; }

  // Clicks the ribbon button with this id: looks up its onAction in the XML and
  // calls that method by name with an IRibbonControl whose Id is `button_id`.
  Outcome Click(const std::wstring& button_id);
  // Calls a method of the add-in object by name with the given arguments (borrowed),
  // and hands back its result when asked.
  Outcome CallByName(const std::wstring& method, std::vector<VARIANT> args = {}, com::Variant* result = nullptr);

  // The user switches the add-in off: OnDisconnection(ext_dm_UserClosed), no release.
  Outcome Disconnect();
  // OnBeginShutdown, OnDisconnection(ext_dm_HostShutdown), Release.
  Outcome Shutdown();

  bool loaded() const { return bool(addin_); }
  IUnknown* addin() const { return addin_.get(); }
  // The module the add-in's class lives in (after Load).
  HMODULE module() const;

 private:
  Host& host_;
  std::wstring progid_;
  com::Ptr<IUnknown> addin_;
  com::Ptr<office::IDTExtensibility2> ext_;
  std::wstring ribbon_xml_;
};

}  // namespace testhost
