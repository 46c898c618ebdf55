#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    auto pattern = (std::filesystem::temp_directory_path() / "qelvo-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    _path = name.data();
  }
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  std::filesystem::path const& path() const { return _path; }
  std::filesystem::path operator/(std::filesystem::path const& child) const { return _path / child; }

 private:
  std::filesystem::path _path;
};

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : _name(std::move(name)) {
    if (auto const* old = std::getenv(_name.c_str())) _old = old;
    apply(value);
  }
  ScopedEnv(ScopedEnv const&) = delete;
  ScopedEnv& operator=(ScopedEnv const&) = delete;
  ~ScopedEnv() { apply(_old); }

 private:
  void apply(std::optional<std::string> const& value) {
    if (value) ::setenv(_name.c_str(), value->c_str(), 1);
    else ::unsetenv(_name.c_str());
  }
  std::string _name;
  std::optional<std::string> _old;
};

// The whole content of a file.
inline std::string contents(std::filesystem::path const& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes a file, creating its directory first.
inline void write(std::filesystem::path const& file, std::string_view text) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace qelvo::testing
