// The add-in's COM identity: type library, classes and interfaces. These values
// never change: the host's registration and every client refer to them.
#pragma once

#include <windows.h>

namespace shell {

// {6E1B7C20-3F4A-4C8E-9B21-5A7D0C3E8F01}
constexpr GUID kLibId = {0x6E1B7C20, 0x3F4A, 0x4C8E, {0x9B, 0x21, 0x5A, 0x7D, 0x0C, 0x3E, 0x8F, 0x01}};
constexpr GUID kClsidConnect = {0x6E1B7C21, 0x3F4A, 0x4C8E, {0x9B, 0x21, 0x5A, 0x7D, 0x0C, 0x3E, 0x8F, 0x01}};
constexpr GUID kIidConnect = {0x6E1B7C22, 0x3F4A, 0x4C8E, {0x9B, 0x21, 0x5A, 0x7D, 0x0C, 0x3E, 0x8F, 0x01}};
constexpr GUID kClsidCbEvents = {0x6E1B7C23, 0x3F4A, 0x4C8E, {0x9B, 0x21, 0x5A, 0x7D, 0x0C, 0x3E, 0x8F, 0x01}};
constexpr GUID kIidCbEvents = {0x6E1B7C24, 0x3F4A, 0x4C8E, {0x9B, 0x21, 0x5A, 0x7D, 0x0C, 0x3E, 0x8F, 0x01}};

constexpr wchar_t kLibName[] = L"Corvane";
constexpr wchar_t kLibDescription[] = L"Tessaly工具箱";
constexpr WORD kLibMajor = 1, kLibMinor = 0;
constexpr LCID kLibLcid = 1033;

constexpr wchar_t kProgIdConnect[] = L"Corvane.Connect";
constexpr wchar_t kProgIdCbEvents[] = L"Corvane.cbEvents";

// The host's COM add-in key (under HKEY_CURRENT_USER) and its values.
constexpr wchar_t kAddinKey[] = L"Software\\Microsoft\\Office\\Excel\\Addins\\Corvane.Connect";
constexpr wchar_t kAddinFriendlyName[] = L"Corvane工具";
constexpr DWORD kAddinLoadBehavior = 3;  // connected, loaded at every start

}  // namespace shell
