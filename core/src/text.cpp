/*
 * Builds and reads the short UTF-16 texts of the core: the ribbon XML, the group label inside it,
 * version numbers and paths. The writers append to a string passed down to them, so the order of
 * the calls is the order of the text. ComposeGroupLabel returns plain text; RibbonXml escapes it
 * when it writes the label attribute. No state is kept between calls.
 */
#include "core/text.h"

#include "core/commands.h"

namespace core {

std::u16string Decimal(long long n) {
  // std::to_string yields only ASCII digits and a minus sign, so widening each char gives valid
  // UTF-16.
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

namespace {

const char16_t kNamespace[] = u"http://schemas.microsoft.com/office/2006/01/customui";

// One attribute: a blank, the name, "=", the value in double quotes.
void Attr(std::u16string& out, const char16_t* name, const char16_t* value) {
  out += u' ';
  out += name;
  out += u"=\"";
  // Written unescaped: the value must hold no character that XML reserves. Other text goes through
  // AttrText.
  out += value;
  out += u'"';
}

// Writes text as an attribute value. Characters XML reserves become entities;
// control characters, which XML 1.0 cannot hold at all, are left out.
void AttrText(std::u16string& out, const std::u16string& text) {
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default:
        // Tab is the one control character kept; line breaks are dropped too.
        if (c >= 0x20 || c == u'\t') out += c;
    }
  }
}

// Pads with zeros on the left and never cuts: 5 at width 2 gives 05, 12345 at width 4 stays whole.
// A negative value counts as 0.
void Digits(std::u16string& out, int value, int width) {
  const std::u16string d = Decimal(value < 0 ? 0 : value);
  for (size_t i = d.size(); i < size_t(width); ++i) out += u'0';
  out += d;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

const char16_t kAnnouncement[] = u"   《Halvery》上市，全方位剖析VBA开发之道，详情见百度、Google";

std::u16string RibbonXml(const std::u16string& group_label) {
  std::u16string x;
  x.reserve(4096);
  x += u"<customUI";
  Attr(x, u"xmlns", kNamespace);
  x += u" ><ribbon><tabs><tab";
  Attr(x, u"id", u"CustomTab");
  Attr(x, u"label", u"Tessaly");
  Attr(x, u"insertAfterMso", u"TabHome");
  x += u"><group";
  Attr(x, u"id", u"Corvane");
  x += u" label=\"";
  AttrText(x, group_label);
  x += u"\">";
  for (const Command* c : CommandsInRibbonOrder()) {
    x += u"<button";
    Attr(x, u"id", c->ribbon_id);
    Attr(x, u"label", c->label);
    Attr(x, u"size", u"large");
    Attr(x, u"imageMso", c->image_mso);
    Attr(x, u"onAction", c->on_action);
    x += u" />";
  }
  x += u"</group ></tab></tabs></ribbon></customUI>";
  return x;
}

std::u16string ComposeGroupLabel(const std::u16string& weekday_name, Date date) {
  std::u16string label = weekday_name;
  label += u' ';
  Digits(label, date.year, 4);
  label += u'-';
  Digits(label, date.month, 2);
  label += u'-';
  Digits(label, date.day, 2);
  label += kAnnouncement;
  return label;
}

// Needs a digit on both sides of a point or comma. On failure out keeps its old value.
bool ParseVersion(const std::u16string& text, double& out) {
  size_t i = 0, end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;

  double value = 0;
  size_t digits = 0;
  for (; i < end && IsDigit(text[i]); ++i, ++digits) value = value * 10 + (text[i] - u'0');
  if (digits == 0) return false;
  if (i < end && (text[i] == u'.' || text[i] == u',')) {
    ++i;
    double scale = 0.1;
    size_t fraction = 0;
    for (; i < end && IsDigit(text[i]); ++i, ++fraction, scale /= 10) value += (text[i] - u'0') * scale;
    if (fraction == 0) return false;
  }
  if (i != end) return false;
  out = value;
  return true;
}

std::u16string AddinFilePath(const std::u16string& folder, const std::u16string& name) {
  std::u16string path = folder;
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path + name;
}

std::u16string FolderOf(const std::u16string& module_path) {
  size_t slash = module_path.rfind(u'\\');
  if (slash == std::u16string::npos) return std::u16string();
  // A drive root keeps its backslash, because D: alone means the current folder of that drive.
  if (slash == 2 && module_path[1] == u':') return module_path.substr(0, 3);
  return module_path.substr(0, slash);
}

}  // namespace core
