#include "rtl/Args.h"

#include "win32/Win32.h"

namespace rtl {

namespace {

std::vector<std::string> arguments;  // the arguments after the program

bool IsBlank(char c) { return c >= 0x01 && c <= 0x20; }

void SkipBlanksAndEmptyQuotePairs(std::string_view line, std::size_t& at) {
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    // Goes round again because blanks or another pair may follow: in p "" "" x both pairs vanish
    // and x is token 1.
    if (at + 1 < line.size() && line[at] == '"' && line[at + 1] == '"') {
      at += 2;
      continue;
    }
    return;
  }
}

std::string CollectToken(std::string_view line, std::size_t& at) {
  std::string token;
  // Compared as unsigned, so that bytes from 0x80 up belong to the token where char is signed.
  while (at < line.size() && static_cast<unsigned char>(line[at]) > 0x20) {
    if (line[at] != '"') {
      token += line[at++];
      continue;
    }
    std::size_t close = line.find('"', ++at);
    if (close == std::string_view::npos) close = line.size();
    token.append(line, at, close - at);
    at = close < line.size() ? close + 1 : close;
  }
  return token;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  std::vector<std::string> tokens;
  std::size_t at = 0;
  for (;;) {
    SkipBlanksAndEmptyQuotePairs(line, at);
    std::string token = CollectToken(line, at);
    // Token 0 is the program and is kept even when empty; after it, the
    // first empty token ends the arguments.
    if (token.empty() && !tokens.empty()) return tokens;
    tokens.push_back(std::move(token));
  }
}

void InitArguments(int argc, char** argv) {
  arguments.clear();
  if constexpr (Win32::kArgumentsComeSplit) {
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] != '\0') arguments.emplace_back(argv[i]);
    }
  } else {
    std::vector<std::string> tokens = SplitCommandLine(GetCommandLineA());
    arguments.assign(std::make_move_iterator(tokens.begin() + 1),
                     std::make_move_iterator(tokens.end()));
  }
}

int ParamCount() { return static_cast<int>(arguments.size()); }

std::string ParamStr(int index) {
  if (index == 0) {
    std::string path(Win32::kMaxPath, '\0');
    DWORD length = GetModuleFileNameA(nullptr, path.data(), Win32::kMaxPath);
    path.resize(length < Win32::kMaxPath ? length : 0);
    return path;
  }
  if (index < 1 || index > ParamCount()) return {};
  return arguments[static_cast<std::size_t>(index) - 1];
}

}  // namespace rtl
