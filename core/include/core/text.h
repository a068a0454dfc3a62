// The add-in's text builders: the ribbon XML, the ribbon group's label, the host
// version test and paths of files beside the add-in. Portable.
#pragma once

#include <string>

namespace core {

// The ribbon XML for a group label: one string without line breaks. The label is
// composed by ComposeGroupLabel; characters with a meaning in XML (which that label
// never holds) are written as entities so the XML stays well-formed.
std::u16string RibbonXml(const std::u16string& group_label);

struct Date {
  int year, month, day;
};

// The weekday's name as the user's language gives it, one blank, yyyy-mm-dd, then
// the fixed announcement.
std::u16string ComposeGroupLabel(const std::u16string& weekday_name, Date date);
extern const char16_t kAnnouncement[];

// The host's version text as a number: digits, optionally a decimal separator (a
// full stop, or the comma of locales that write one) and more digits; blanks around
// it are ignored. False for anything else ("abc", "", "12.0.1", "-3", "1e3").
bool ParseVersion(const std::u16string& text, double& out);
constexpr double kRibbonVersion = 12.0;  // hosts from this version on have the ribbon

// The folder, then "\" unless the folder already ends in one, then the name.
std::u16string AddinFilePath(const std::u16string& folder, const std::u16string& name);
// The folder of a module's full path: everything before the last "\", keeping the
// "\" of a drive root ("D:\Tessaly.dll" -> "D:\"). A path without "\" gives "".
std::u16string FolderOf(const std::u16string& module_path);

// A whole number in decimal digits ("-" first when negative).
std::u16string Decimal(long long n);

}  // namespace core
