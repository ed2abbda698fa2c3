#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it on
// destruction.
#include <filesystem>
#include <string>

namespace zv {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path() / relative, as text.
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }
    // Writes `content` to path() / relative (creating its folders) and answers the path.
    std::string write(const std::string& relative, const std::string& content) const;

  private:
    std::filesystem::path path_;
};

}  // namespace zv
