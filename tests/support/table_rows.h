#pragma once

// The rows of a parameterised test's table: each has a `name`, which names its test and is what
// a failure prints for it. A file brings both in beside its rows (`using
// pandrel::testing::PrintTo;`), since GoogleTest looks a printer up in the row's own namespace.

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace pandrel::testing {

template <class Row>
concept NamedRow = requires(const Row& row) {
  { row.name } -> std::convertible_to<std::string_view>;
};

// More constrained than GoogleTest's own printer, so chosen over it for a named row.
template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of named rows.
struct RowName {
  template <NamedRow Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace pandrel::testing
