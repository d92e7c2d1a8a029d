// The code page 932 message table holds exactly the UTF-8 table's texts,
// as the host's own converter writes them.
#include "base/messages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace fsw {
namespace {

// Converts with the host's iconv. Because a CP932 character is never longer than its UTF-8 form, a
// buffer of twice the input is ample. When iconv cannot open or convert, a marker text is returned
// instead of a conversion.
std::string ToCp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(no converter)";
  std::string in = utf8, out(in.size() * 2 + 8, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t left = in.size(), room = out.size();
  const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return "(not convertible)";
  // After the call, room holds the bytes left unwritten; trimming them leaves only the converted
  // text.
  out.resize(out.size() - room);
  return out;
}

TEST(MessageTables, Cp932IsTheUtf8TableConverted) {
  // Treats MessageTexts as a plain array of const char pointers, which holds only while each of
  // its members is one.
  constexpr std::size_t kTexts = sizeof(MessageTexts) / sizeof(const char*);
  const auto* utf8 = reinterpret_cast<const char* const*>(&kUtf8Messages);
  const auto* cp932 = reinterpret_cast<const char* const*>(&kCp932Messages);
  for (std::size_t i = 0; i < kTexts; ++i)
    EXPECT_EQ(std::string(cp932[i]), ToCp932(utf8[i]))
        << "text " << i << ": " << utf8[i];
}

}  // namespace
}  // namespace fsw
