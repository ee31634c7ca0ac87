#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/tarvex.h"
#include "rtl/StdOut.h"

namespace {

using namespace std::string_literals;

// What a stream of the process receives while the object lives: the
// descriptor goes to a temporary file and comes back at Take.
class Captured {
 public:
  explicit Captured(int fd) : fd_(fd), saved_(dup(fd)), file_(std::tmpfile(), &std::fclose) {
    if (saved_ < 0 || file_ == nullptr || dup2(fileno(file_.get()), fd_) < 0) {
      throw std::runtime_error("cannot capture descriptor " + std::to_string(fd));
    }
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  ~Captured() { Restore(); }

  std::string Take() {
    // Flushed while the descriptor still leads to the file; after Restore, buffered text would go
    // to the real stream.
    rtl::FlushStdOut();
    Restore();
    std::string text;
    // The duplicated descriptor shares its offset with the file, so the writes have left it at the
    // end.
    std::rewind(file_.get());
    for (int c = std::fgetc(file_.get()); c != EOF; c = std::fgetc(file_.get())) {
      text += static_cast<char>(c);
    }
    return text;
  }

 private:
  // Take and the destructor both come here; a saved_ of -1 makes the second call do nothing.
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }

  int fd_;
  int saved_;
  std::unique_ptr<FILE, int (*)(FILE*)> file_;
};

TEST(WriteMatchLinePosix, EndsLinesByTheSettingAndRefusesLineFeedsWithoutNul) {
  struct Case {
    const char* title;
    std::string line;
    bool nulTerminated;
    std::string out;
    std::string err;
    std::size_t pathStart = 0;  // past the owner that /l puts first
  };
  const Case cases[] = {
      {"plain", "/srv/a b", false, "/srv/a b\n", ""},
      {"nul", "/srv/a b", true, "/srv/a b\0"s, ""},
      {"lf under nul", "/srv/x\n/etc/passwd", true, "/srv/x\n/etc/passwd\0"s, ""},
      {"lf", "/srv/x\n/etc/\npasswd", false, "",
       "tarvex: /srv/x\\n/etc/\\npasswd: holds a line end; use /0\n"},
      // A list read back splits at a CR as at an LF.
      {"cr", "/srv/x\ry", false, "", "tarvex: /srv/x\\ry: holds a line end; use /0\n"},
      {"cr under nul", "/srv/x\ry", true, "/srv/x\ry\0"s, ""},
      // Only a terminal is shown names with '?'; a file gets the bytes.
      {"escape", "/srv/\x1b]0;x\a", false, "/srv/\x1b]0;x\a\n", ""},
      {"owner first", "ann\t/srv/a", false, "ann\t/srv/a\n", "", 4},
      {"owner first, under nul", "ann\t/srv/x\ny", true, "ann\t/srv/x\ny\0"s, "", 4},
      // The message shows the path, not the owner before it.
      {"owner first, lf", "ann\t/srv/x\ny", false, "",
       "tarvex: /srv/x\\ny: holds a line end; use /0\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    tarvex::NulTerminated = c.nulTerminated;
    Captured err(STDERR_FILENO);
    Captured out(STDOUT_FILENO);
    tarvex::WriteMatchLine(c.line, c.pathStart);
    EXPECT_EQ(out.Take(), c.out);
    EXPECT_EQ(err.Take(), c.err);
  }
  tarvex::NulTerminated = false;
}

}  // namespace
