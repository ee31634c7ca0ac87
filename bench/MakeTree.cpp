// Builds the trees that scripts/bench.sh walks.
//
//   tvx_maketree tree DIR ENTRIES [SEED]   a tree of about ENTRIES entries
//   tvx_maketree flat DIR ENTRIES          one directory holding ENTRIES files
//
// The same seed gives the same tree: names, sizes, shape and owners come from
// one xorshift generator, never from the clock. Run as root, the entries are
// handed to a few system accounts and to a uid that has no name, so that the
// owner lookup meets hits, misses and more than one name; otherwise every
// entry keeps the caller as its owner. Prints "entries N directories D".

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull | 1) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Uniform in [low, high].
  unsigned Between(unsigned low, unsigned high) {
    return low + static_cast<unsigned>(Next() % (high - low + 1));
  }
  bool Percent(unsigned chance) { return Next() % 100 < chance; }

 private:
  std::uint64_t state_;
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "tvx_maketree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // Holds `fd` in place of the descriptor it held, which it closes.
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The owners of a root run, by weight: mostly root, then a few system
// accounts and one uid that the user database does not know.
struct Owner {
  uid_t uid;
  unsigned weight;
};

uid_t NamelessUid() {
  uid_t uid = 54321;
  while (getpwuid(uid) != nullptr) ++uid;
  return uid;
}

std::vector<Owner> Owners() {
  if (geteuid() != 0) return {};
  return {{0, 55}, {1, 12}, {2, 12}, {65534, 11}, {NamelessUid(), 10}};
}

class Builder {
 public:
  Builder(std::uint64_t seed) : random_(seed), owners_(Owners()) {}

  void Directory(int parent, const std::string& name) {
    if (mkdirat(parent, name.c_str(), 0755) != 0) Die("mkdir " + name);
    Own(parent, name);
    ++directories_;
    ++entries_;
  }

  void File(int parent, const std::string& name) {
    const int fd = openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Die("create " + name);
    close(fd);
    Own(parent, name);
    ++entries_;
  }

  void Link(int parent, const std::string& name, const std::string& target) {
    if (symlinkat(target.c_str(), parent, name.c_str()) != 0) Die("symlink " + name);
    Own(parent, name);
    ++entries_;
  }

  // Names of 3 to 24 letters and digits, some with an extension; the index
  // keeps them unique within their directory.
  std::string Name(unsigned index) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789_-";
    static const char* const kExtensions[] = {".c", ".h", ".txt", ".log", ".dat", ".cpp", ".json"};
    std::string name;
    const unsigned length = random_.Between(3, 24);
    for (unsigned i = 0; i < length; ++i) name += kLetters[random_.Next() % (sizeof kLetters - 1)];
    name += '_' + std::to_string(index);
    if (random_.Percent(70)) name += kExtensions[random_.Next() % std::size(kExtensions)];
    return name;
  }

  Random& random() { return random_; }
  unsigned long entries() const { return entries_; }
  unsigned long directories() const { return directories_; }

 private:
  void Own(int parent, const std::string& name) {
    if (owners_.empty()) return;
    unsigned pick = random_.Between(0, 99);
    for (const Owner& owner : owners_) {
      if (pick < owner.weight) {
        if (fchownat(parent, name.c_str(), owner.uid, 0, AT_SYMLINK_NOFOLLOW) != 0) {
          Die("chown " + name);
        }
        return;
      }
      pick -= owner.weight;
    }
  }

  Random random_;
  std::vector<Owner> owners_;
  unsigned long entries_ = 0;
  unsigned long directories_ = 0;
};

// Most directories are small, a few are large: the mix of a source tree
// with some data directories in it.
unsigned FileCount(Random& random) {
  const unsigned kind = random.Between(0, 99);
  if (kind < 60) return random.Between(0, 8);
  if (kind < 90) return random.Between(9, 40);
  if (kind < 99) return random.Between(41, 300);
  return random.Between(301, 3000);
}

unsigned SubdirectoryCount(Random& random, unsigned depth) {
  if (depth <= 2) return random.Between(3, 8);
  if (depth <= 5) return random.Between(0, 5);
  if (depth <= 8) return random.Between(0, 2);
  return 0;
}

// Fills directories breadth first until the tree holds `target` entries.
void MakeTree(const std::string& root, unsigned long target, std::uint64_t seed) {
  Builder builder(seed);
  std::deque<std::pair<std::string, unsigned>> pending{{root, 0}};
  while (!pending.empty() && builder.entries() < target) {
    auto [path, depth] = std::move(pending.front());
    pending.pop_front();
    Fd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) Die("open " + path);
    const unsigned files = FileCount(builder.random());
    std::string lastFile = "missing";
    for (unsigned i = 0; i < files && builder.entries() < target; ++i) {
      std::string name = builder.Name(i);
      if (builder.random().Percent(2)) {
        // Links to a sibling file or to nothing, never to a directory: a
        // Windows build under Wine descends into a link to a directory, and
        // a link to one's own directory would make the tree endless.
        builder.Link(dir.get(), name, builder.random().Percent(50) ? lastFile : "missing");
      } else {
        builder.File(dir.get(), name);
        lastFile = std::move(name);
      }
    }
    const unsigned subdirectories = SubdirectoryCount(builder.random(), depth);
    for (unsigned i = 0; i < subdirectories && builder.entries() < target; ++i) {
      // Appended, not "d" + Name(): g++ 12 warns falsely about that form.
      std::string name = "d";
      name += builder.Name(i);
      builder.Directory(dir.get(), name);
      pending.emplace_back(path + "/" + name, depth + 1);
    }
  }
  std::printf("entries %lu directories %lu\n", builder.entries(), builder.directories());
}

void MakeFlat(const std::string& root, unsigned long count) {
  Builder builder(1);
  Fd dir(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) Die("open " + root);
  for (unsigned long i = 0; i < count; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    builder.File(dir.get(), name);
  }
  std::printf("entries %lu directories 0\n", builder.entries());
}

// A chain of `count` directories of the one-letter name d, each entered by
// its descriptor, with a file at the bottom: the deepest tree there is for
// its number of entries, whose paths are far past any the system accepts.
void MakeChain(const std::string& root, unsigned long count) {
  Builder builder(1);
  Fd dir(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) Die("open " + root);
  for (unsigned long i = 0; i < count; ++i) {
    builder.Directory(dir.get(), "d");
    const int inner = openat(dir.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (inner < 0) Die("open d");
    dir.Reset(inner);
  }
  builder.File(dir.get(), "f");
  std::printf("entries %lu directories %lu\n", builder.entries(), builder.directories());
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: tvx_maketree tree DIR ENTRIES [SEED]\n"
               "       tvx_maketree flat DIR ENTRIES\n"
               "       tvx_maketree chain DIR LEVELS\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Usage();
  const std::string mode = argv[1];
  const std::string root = argv[2];
  const unsigned long entries = std::strtoul(argv[3], nullptr, 10);
  if (mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) Die("mkdir " + root);
  if (mode == "tree") {
    MakeTree(root, entries, argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  } else if (mode == "flat") {
    MakeFlat(root, entries);
  } else if (mode == "chain") {
    MakeChain(root, entries);
  } else {
    Usage();
  }
  return 0;
}
