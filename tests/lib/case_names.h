// Names for the cases of a parameterised suite, made from a label of each
// row (its input, its expected text, its description), so that a failing
// line says which case it is and --gtest_filter reruns it. The same table
// gives the same names in every build.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace fsw::testing_names {

// One per suite (a static in its name generator): a valid GoogleTest name
// for `label`, its ASCII letters and digits with each run of anything else
// as one '_' ("3/8/24 12:00 am" as 3_8_24_12_00_am), a leading sign as a
// word ("-0" as minus0, "+ 1" as plus_1); "empty"
// when nothing is left; a label whose name was given already gets _2, _3
// and so on, in the table's order.
class CaseNames {
 public:
  std::string operator()(std::string_view label) {
    std::string name;
    bool gap = false;
    // A leading sign is what tells "+10" from "-10" and "10".
    if (!label.empty() && (label[0] == '+' || label[0] == '-')) {
      name = label[0] == '+' ? "plus" : "minus";
      label.remove_prefix(1);
    }
    for (char c : label) {
      const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9');
      if (kept) {
        if (gap) name += '_';
        name += c;
      }
      gap = !kept;
    }
    if (gap) name += '_';
    if (name.empty()) name = "empty";
    const int seen = ++seen_[name];
    return seen == 1 ? name : name + "_" + std::to_string(seen);
  }

 private:
  std::map<std::string, int> seen_;
};

}  // namespace fsw::testing_names

// The name generator of INSTANTIATE_TEST_SUITE_P for rows labelled by
// LABEL, an expression of `row` (the case's parameter).
#define FSW_CASE_NAMES(LABEL)                      \
  [](const auto& info) {                           \
    static ::fsw::testing_names::CaseNames names;  \
    [[maybe_unused]] const auto& row = info.param; \
    return names(LABEL);                           \
  }
