// The sections and keys the job reads, shared by the reads and the notices
// that find what the reads pass over.
#pragma once

#include "base/types.h"

namespace fsw {

struct KnownKey {
  const char* section;
  const char* key;
  // How the value reads, for the caps' keys: 's' size, 'c' count, 'a' age;
  // 0 for the three first keys.
  char cap = 0;
};
inline constexpr KnownKey kKnownKeys[] = {
    {"Folder", "FolderName"},         {"Folder", "OffFile"},
    {"Period", "PreservePeriod"},     {"Folder", "MaxSize", 's'},
    {"Folder", "MaxFiles", 'c'},      {"Folder", "KeepFree", 's'},
    {"Folder", "KeepFreeFiles", 'c'}, {"Period", "MinAge", 'a'},
    {"Period", "KeepNewest", 'c'}};

// Section and key names compare without regard to ASCII letter case.
bool SameName(const Text& a, const Text& b);

}  // namespace fsw
