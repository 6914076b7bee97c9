// Helpers of the fuzz targets: inputs that hold more than one file are the
// files one after another, each ended by a zero byte (the last needs none),
// so a seed is made with `cat a; printf '\0'; cat b`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::fuzz {

// The first `parts - 1` zero-ended pieces and the rest; missing ones empty.
inline std::vector<std::string_view> splitInput(const std::uint8_t* data, std::size_t size, std::size_t parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const std::size_t zero = rest.find('\0');
    if (zero == std::string_view::npos) break;
    out.push_back(rest.substr(0, zero));
    rest.remove_prefix(zero + 1);
  }
  out.push_back(rest);
  out.resize(parts);
  return out;
}

// An invariant broken: print what differs and abort, so libFuzzer keeps the
// input as a crash.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// Every line of the text, each ended by CR or LF (the last by the end),
// as a host would send it.
inline void forEachLine(std::string_view text, const std::function<void(const std::string&)>& take) {
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = text.size();
    take(std::string(text.substr(from, end - from)));
    from = end + 1;
  }
}

}  // namespace mirvale::fuzz
