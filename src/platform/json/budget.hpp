#pragma once
// Admission pre-scan of an outside document, before any reader runs: the
// byte budget first, then one pass that counts bracket nesting outside
// strings. It checks nothing else; its errors carry no position.

#include <cstdint>
#include <string_view>

#include "platform/json/error.hpp"

namespace tovek::json {

inline constexpr std::uint32_t kDocumentNestingBudget = 48;

// "document byte budget exceeded" when text is longer than max_bytes (a text
// of exactly max_bytes passes); "JSON nesting budget exceeded" when '[' or
// '{' opens outside a string while max_depth are open. Closers never take
// the depth below zero; inside a string a backslash hides the next byte.
JsonStatus check_document_budgets(std::string_view text, std::uint64_t max_bytes,
                                  std::uint32_t max_depth = kDocumentNestingBudget);

}  // namespace tovek::json
