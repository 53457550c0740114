/*
 * Makes a fresh folder under a base and removes it with its contents on destruction, and sets an
 * environment variable for a scope, restoring the old value or unsetting it afterwards.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <random>

namespace qz::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
  std::random_device rd;
  // create_directory returns false when the name already exists, so a clash simply draws another
  // random number.
  do {
    path_ = base / ("qz-test-" + std::to_string(rd()));
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace qz::testing
