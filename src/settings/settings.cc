// The job's settings file: parsing its INI text into sections, the text and
// integer reads over the parsed copy, the mask-list split and the day count.
#include "settings/settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/messages.h"
#include "settings/known_keys.h"

namespace fsw {

namespace {

bool IsTrimmable(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Works on views so that parsing copies each stored byte once and a large
// file stays linear.
std::string_view TrimView(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsTrimmable(s[begin])) ++begin;
  while (end > begin && IsTrimmable(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

void ClassifyLine(std::string_view raw, int number, LoadedSettings* out) {
  std::string_view line = TrimView(raw);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[' && line.size() >= 2 && line.back() == ']') {
    SettingsSection section;
    section.name = Text(TrimView(line.substr(1, line.size() - 2)));
    section.line = number;
    out->sections.push_back(std::move(section));
    return;
  }
  SettingsEntry entry;
  entry.line = number;
  // Lines ahead of the first header belong to nothing a read could name;
  // only the notices look at their entries.
  if (out->sections.empty()) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    entry.key = Text(TrimView(line.substr(0, eq)));
    entry.value = Text(TrimView(line.substr(eq + 1)));
    out->before_sections.push_back(std::move(entry));
    return;
  }
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    entry.key = Text(line);
    entry.keyless = true;
  } else {
    entry.key = Text(TrimView(line.substr(0, eq)));
    entry.value = Text(TrimView(line.substr(eq + 1)));
  }
  out->sections.back().entries.push_back(std::move(entry));
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsListBlank(unsigned char b) { return b >= 0x01 && b <= 0x20; }

// A two-byte character is never a comma, blank or quote.
bool IsSingleByte(const Text& text, std::size_t pos, const CodePage& cp,
                  char wanted) {
  return cp.CharWidth(text, pos) == 1 && text[pos] == wanted;
}

bool IsBlankAt(const Text& text, std::size_t pos, const CodePage& cp) {
  return cp.CharWidth(text, pos) == 1 &&
         IsListBlank(static_cast<unsigned char>(text[pos]));
}

}  // namespace

// Only ASCII letters fold: the job looks up nothing but ASCII names, and
// folding other bytes would depend on the code page.
bool SameName(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

Text Trim(const Text& text) { return Text(TrimView(text)); }

LoadedSettings ParseSettings(const Text& bytes) {
  LoadedSettings out;
  std::string_view rest(bytes);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF")
    out.byte_order_mark = "UTF-8";
  else if (rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF")
    out.byte_order_mark = "UTF-16";
  std::size_t nul = rest.find('\0');
  if (nul != std::string_view::npos) rest = rest.substr(0, nul);

  std::size_t pos = 0;
  int number = 0;
  const std::size_t n = rest.size();
  while (pos < n) {
    std::size_t end = rest.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = n;
    ClassifyLine(rest.substr(pos, end - pos), ++number, &out);
    pos = end;
    // One CR, then one LF: CR LF is one line end, LF CR is two.
    if (pos < n && rest[pos] == '\r') ++pos;
    if (pos < n && rest[pos] == '\n') ++pos;
  }
  return out;
}

LoadedSettings LoadSettings(FileSystem& fs, const Text& name,
                            const MessageTexts& texts) {
  Text bytes;
  const HostStatus read = fs.ReadWholeFile(name, &bytes);
  // Gone since the existence test: the empty folder name ends the run.
  if (read.NotThere()) return LoadedSettings{};
  if (read.Failed())
    RaiseFailure(
        FailureKind::kFOpenError,
        Text(texts.cannot_open_before) + name + texts.cannot_open_after,
        read.code == kHeldCode ? name + " is " + read.why
                               : "cannot read " + name + ": " + read.why);
  return ParseSettings(bytes);
}

Text ReadText(const LoadedSettings& s, const Text& section, const Text& key,
              const Text& fallback) {
  // Later sections and keys of a name hide earlier ones; the search does not
  // fall back to an earlier section when the last one lacks the key.
  for (auto sec = s.sections.rbegin(); sec != s.sections.rend(); ++sec) {
    if (!SameName(sec->name, section)) continue;
    for (auto e = sec->entries.rbegin(); e != sec->entries.rend(); ++e) {
      if (!e->keyless && SameName(e->key, key)) return e->value;
    }
    return fallback;
  }
  return fallback;
}

std::optional<std::int32_t> ConvertInteger(const Text& text) {
  std::string_view v(text);
  bool hex = false;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    hex = true;
    v.remove_prefix(2);
  } else if (!v.empty() && (v[0] == '$' || v[0] == 'x' || v[0] == 'X')) {
    hex = true;
    v.remove_prefix(1);
  }

  if (hex) {
    if (v.empty()) return std::nullopt;
    // Capped accumulation: leading zeros of any count are fine, and a value
    // past 32 bits stays past it without wrapping.
    std::uint64_t value = 0;
    for (char c : v) {
      int d = HexDigitValue(c);
      if (d < 0) return std::nullopt;
      if (value <= 0xFFFFFFFFull) value = value * 16 + static_cast<unsigned>(d);
    }
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  bool negative = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return std::nullopt;
  const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  std::uint64_t value = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value <= limit) value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > limit) return std::nullopt;
  if (negative) {
    // -2147483648 has no positive counterpart in 32 bits.
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t ReadInteger(const LoadedSettings& s, const Text& section,
                         const Text& key, std::int32_t fallback) {
  std::optional<std::int32_t> v = ConvertInteger(ReadText(s, section, key, ""));
  return v ? *v : fallback;
}

std::vector<Text> SplitList(const Text& text, const CodePage& cp) {
  std::vector<Text> items;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < n && IsBlankAt(text, pos, cp)) ++pos;
  };

  skip_blanks();
  while (pos < n) {
    Text item;
    if (IsSingleByte(text, pos, cp, '"')) {
      ++pos;
      bool closed = false;
      while (pos < n) {
        std::size_t len = cp.CharWidth(text, pos);
        if (len == 1 && text[pos] == '"') {
          if (pos + 1 < n && IsSingleByte(text, pos + 1, cp, '"')) {
            item.push_back('"');
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        item.append(text, pos, len);
        pos += len;
      }
      if (!closed) {
        // An unclosed quote swallows the rest of the text as one item.
        items.push_back(std::move(item));
        return items;
      }
    } else {
      std::size_t start = pos;
      while (pos < n && !IsSingleByte(text, pos, cp, ',') &&
             !IsBlankAt(text, pos, cp)) {
        pos += cp.CharWidth(text, pos);
      }
      item.assign(text, start, pos - start);
    }
    items.push_back(std::move(item));
    skip_blanks();
    if (pos < n && IsSingleByte(text, pos, cp, ',')) {
      // A comma closing the text still separates: an empty item follows it.
      if (pos + 1 == n) items.emplace_back();
      ++pos;
      skip_blanks();
    }
  }
  return items;
}

std::vector<Text> OffFileMasks(const Text& value, const CodePage& cp) {
  std::vector<Text> masks = SplitList(value, cp);
  for (Text& m : masks) m = Trim(m);
  return masks;
}

namespace {

// Decimal digits into 64 bits; nullopt for none, another byte or overflow.
std::optional<std::uint64_t> DecimalDigits(std::string_view v) {
  if (v.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The value with its unit letter split off: the letter's place in `units`
// (either case), or `fallback` when the last byte is none of them.
std::optional<std::uint64_t> WithUnit(const Text& text, std::string_view units,
                                      std::size_t fallback, std::size_t* unit) {
  std::string_view v(text);
  *unit = fallback;
  if (!v.empty()) {
    const std::size_t at = units.find(FoldAscii(v.back()));
    if (at != std::string_view::npos) {
      *unit = at;
      v.remove_suffix(1);
    }
  }
  return DecimalDigits(v);
}

}  // namespace

std::optional<std::uint64_t> ConvertSize(const Text& text) {
  std::size_t unit;
  // "B" stands for no multiple, so the letters' places are the powers.
  const std::optional<std::uint64_t> value = WithUnit(text, "BKMGT", 0, &unit);
  if (!value) return std::nullopt;
  const unsigned shift = static_cast<unsigned>(unit) * 10;
  if (shift > 0 && *value > (UINT64_MAX >> shift)) return std::nullopt;
  return *value << shift;
}

std::optional<std::uint64_t> ConvertCount(const Text& text) {
  return DecimalDigits(text);
}

std::optional<std::int64_t> ConvertAge(const Text& text) {
  constexpr std::uint64_t kSeconds[] = {86400, 3600};
  constexpr std::uint64_t kLongest = 1000000000000ull;  // past any file time
  std::size_t unit;
  const std::optional<std::uint64_t> value = WithUnit(text, "DH", 0, &unit);
  if (!value || *value > kLongest / kSeconds[unit]) return std::nullopt;
  return static_cast<std::int64_t>(*value * kSeconds[unit]);
}

CapKeys ReadCapKeys(const LoadedSettings& s) {
  CapKeys keys;
  auto text = [&](const KnownKey& k) {
    const Text value = ReadText(s, k.section, k.key, "");
    keys.written = keys.written || !value.empty();
    return value;  // empty reads as no value
  };
  keys.max_size = ConvertSize(text(kKnownKeys[3]));
  keys.max_files = ConvertCount(text(kKnownKeys[4]));
  keys.keep_free = ConvertSize(text(kKnownKeys[5]));
  keys.keep_free_files = ConvertCount(text(kKnownKeys[6]));
  keys.min_age = ConvertAge(text(kKnownKeys[7]));
  keys.keep_newest = ConvertCount(text(kKnownKeys[8]));
  return keys;
}

std::int32_t NegatedDayCount(std::int32_t value) {
  return value <= 0 ? value : -value;
}

}  // namespace fsw
