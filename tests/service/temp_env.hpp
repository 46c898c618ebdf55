#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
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
#if defined(_WIN32)
    // No mkdtemp on Windows: a random name, created only when it does not exist yet.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && _path.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() / ("qelvo-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) _path = candidate;
    }
    if (_path.empty()) throw std::runtime_error("no temporary directory");
#else
    auto pattern = (std::filesystem::temp_directory_path() / "qelvo-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    _path = name.data();
#endif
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
#if defined(_WIN32)
    // An empty value removes the variable there, so a set-but-empty one cannot be made.
    ::_putenv_s(_name.c_str(), value ? value->c_str() : "");
#else
    if (value) ::setenv(_name.c_str(), value->c_str(), 1);
    else ::unsetenv(_name.c_str());
#endif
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
