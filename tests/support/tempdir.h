// A temporary working folder for a test: created empty under $TMPDIR, made the current directory
// while the object lives, and removed with its contents afterwards. A folder made in a child
// process that ends without reaching the destructor (a death test's child) is removed by its
// parent, at the parent's next folder removal or at its end.
#pragma once

#include <filesystem>
#include <string>

namespace tnw::testing {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes text to a file in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& text) const;
    // The whole content of a file in the folder ("" when it does not exist).
    std::string read(const std::string& name) const;

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace tnw::testing
