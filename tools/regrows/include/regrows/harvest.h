// What a COM server module's per-user self-registration writes, read without
// touching the registry: the module registers into empty stand-ins for
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE (RegOverridePredefKey), and the rows it
// wrote are read back. Its unregistration runs the same way, which shows the keys it
// deletes whole. The installer packages take their registry rows from here, so that
// they write exactly what regsvr32 /n /i:user writes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace regrows {

// One value, or one key without values, below HKEY_CURRENT_USER.
struct Row {
  std::wstring key;    // e.g. Software\Classes\CLSID\{...}\InprocServer32
  bool is_value = false;
  std::wstring name;   // the value's name; empty: the default value
  DWORD type = REG_SZ;  // REG_SZ or REG_DWORD
  std::wstring text;   // REG_SZ
  DWORD number = 0;    // REG_DWORD
};

struct Registration {
  std::wstring module;             // the module's path as it registered itself
  std::vector<Row> rows;           // in the order of the registry (parents first)
  std::vector<std::wstring> roots; // keys the unregistration deletes with all below them
};

// DllInstall(TRUE, L"user") and DllInstall(FALSE, L"user") of `module`, redirected.
// Throws com::Error: the module cannot be loaded or refuses, it writes below
// HKEY_LOCAL_MACHINE, a value of another type than REG_SZ or REG_DWORD, or its
// unregistration leaves a value behind.
Registration Harvest(const std::wstring& module);

}  // namespace regrows
