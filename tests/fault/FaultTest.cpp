// Every write path with a fault at each of its file calls in turn: an I/O error, a full disk and a
// kill. After each run the user's files hold the old state or the new one (a connection cut short
// is completed or undone exactly by the next connect or disconnect of that package), no work file is
// listed, the start-up clean-up leaves none behind, and a run that did not complete says so.
//
// The paths run as separate processes with FaultInject (LD_PRELOAD), which counts the calls below
// the run's game folder: tolvarin-cli for quest pack, pkg create, connect and disconnect, and
// fault_driver for the editor's save and compaction, installing a package, Delete to the trash,
// putting the connection list back from its copy and Undo of a connect and of a Delete, which run
// as the window runs them. The user's data
// folder (the copies of the connection files, the trash) is inside the game folder, so that its
// calls are counted too.
#include "../quest/GameFolder.h"
#ifdef TOLVARIN_TEST_ARCHIVES
#include "../quest/ArchiveFixture.h"
#endif

#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/Connection.h"
#include "quest/GameDir.h"
#include "support/System.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // exit status; -1 when killed
    bool killed = false;
    std::string out, err;
};

// Runs program with args; the fault environment in extra.
Outcome Spawn(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extra) {
    TempDir capture;
    const std::string outFile = capture.file("out"), errFile = capture.file("err");
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (const auto& [k, v] : extra)
        envStore.push_back(k + "=" + v);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!extra.count(key)) envStore.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    Outcome o;
    o.killed = WIFSIGNALED(wstatus);
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    o.out = TempDir::read(outFile);
    o.err = TempDir::read(errFile);
    return o;
}

void copyTree(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::string read(const std::string& path) {
    return TempDir::read(path);
}

// What a kill while a work folder was being made or removed leaves: an empty folder, or one that
// holds no more than an empty marker. It holds nothing, proves nothing, and the clean-up leaves it
// alone (and names it).
bool madeOrRemovedHalfway(const fs::path& path) {
    if (!fs::is_directory(fs::symlink_status(path))) return false;
    for (const auto& e : fs::directory_iterator(path))
        if (e.path().filename() != ".tolvarin-work" || !e.is_regular_file() || fs::file_size(e.path()) != 0)
            return false;
    return true;
}

// The entries a listing or a reader could meet: every name in the game folder and below, work
// files and work folders marked; the user's own named in usersOwn (relative to game) and what
// madeOrRemovedHalfway allows are not among them.
std::vector<std::string> workLeftovers(const std::string& game, const std::vector<std::string>& usersOwn = {}) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(game); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), game).string();
        const bool users = std::any_of(usersOwn.begin(), usersOwn.end(), [&](const std::string& own) {
            return relative == own || relative.rfind(own + "/", 0) == 0;
        });
        if (users || !os::isWorkName(it->path().filename().string())) continue;
        if (madeOrRemovedHalfway(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        found.push_back(it->path().string());
    }
    return found;
}

// One write path: how to make the old state, how to run it, how to tell old from new.
struct WritePath {
    const char* name;
    std::function<void(const std::string& game)> setup;
    bool driver;  // fault_driver (armed at the operation) or tolvarin-cli (counted from the start)
    std::function<std::vector<std::string>(const std::string& game)> args;
    // "old", "new" or what else the files hold.
    std::function<std::string(const std::string& game, const std::string& reference)> state;
    // For the connection paths: a run cut short is settled by the next run of the same command
    // (which gives the files of an undisturbed run) or of the opposite one (which gives the files
    // of that command run on the old state or on the new one).
    bool rerun = false;
    std::function<std::vector<std::string>(const std::string& game)> opposite = {};
    // A state between old and new that a failure may rightly leave (never one reported as done);
    // none when only old and new are.
    const char* between = nullptr;
    // The user's folders where a run cut short may leave its work folder: nothing sweeps a folder
    // the program did not make, so only a work folder, never a bare work file, may stay there.
    std::vector<std::string> workFolderMayStay = {};
    // Made in each copy of the old state (what a copy would not carry over, as the proof of a work
    // folder).
    std::function<void(const std::string& game)> prepare = {};
    // The user's files and folders of a work name (relative to the game folder), which stay.
    std::vector<std::string> usersOwn = {};
    // A clean-up: it reports no failure; what a failure leaves, the next clean-up takes.
    bool silent = false;
};

const char* const kKinds[] = {"eio", "enospc", "kill"};

std::string connectionFiles(const std::string& game) {
    return read(game + "/Tolvarin.txt") + "\n--\n" + read(game + "/Tolvarin.hst");
}

}  // namespace

class FaultInjection : public ::testing::Test {
protected:
    TempDir base;
    TempDir runtime;
    std::string templ = base.file("template");
    std::string reference;  // the state an undisturbed run leaves (path-specific digest)

    std::string oppositeFromOld, oppositeFromNew;

    Outcome run(const WritePath& p, const std::string& game, long at, const std::string& kind,
                const std::string& log = "", bool opposite = false) {
        std::map<std::string, std::string> env{
            {"LD_PRELOAD", TOLVARIN_FAULT_LIB},
            {"TOLVARIN_FAULT_ROOT", game},
            {"TOLVARIN_FAULT_AT", std::to_string(at)},
            {"TOLVARIN_FAULT_KIND", kind},
            {"TOLVARIN_FAULT_ARMED", p.driver ? "0" : "1"},
            {"XDG_RUNTIME_DIR", runtime.path()},
            {"XDG_DATA_HOME", game + "/user-data"},
            {"TMPDIR", game + "/tmp"},
        };
        if (!log.empty()) env["TOLVARIN_FAULT_LOG"] = log;
        return Spawn(p.driver ? TOLVARIN_FAULT_DRIVER : TOLVARIN_CLI,
                     opposite ? p.opposite(game) : p.args(game), env);
    }

    void exercise(const WritePath& p) {
        {
            GameFolder maker;  // the program's code makes the old state
            p.setup(maker.path());
            copyTree(maker.path(), templ);
        }
        // An undisturbed run: the new state, and the calls to inject at.
        const std::string clean = base.file("clean");
        copyTree(templ, clean);
        if (p.prepare) p.prepare(clean);
        const std::string log = base.file("calls.log");
        const Outcome ok = run(p, clean, 0, "eio", log);
        ASSERT_EQ(ok.status, 0) << p.name << ": " << ok.err;
        reference = p.rerun ? connectionFiles(clean) : std::string();
        ASSERT_EQ(p.state(clean, reference), "new") << p.name;
        if (p.rerun) {
            ASSERT_EQ(run(p, clean, 0, "eio", "", true).status, 0);
            oppositeFromNew = connectionFiles(clean);
            const std::string old = base.file("old");
            copyTree(templ, old);
            if (p.prepare) p.prepare(old);
            ASSERT_EQ(run(p, old, 0, "eio", "", true).status, 0);
            oppositeFromOld = connectionFiles(old);
            fs::remove_all(old);
        }
        std::istringstream calls(read(log));
        std::vector<std::string> lines;
        for (std::string line; std::getline(calls, line);)
            lines.push_back(line);
        ASSERT_GT(lines.size(), 0u);
        fs::remove_all(clean);

        std::map<std::string, std::map<std::string, int>> tally;  // kind -> state -> runs
        for (long at = 1; at <= static_cast<long>(lines.size()); ++at) {
            for (const char* kind : kKinds) {
                const std::string game = base.file("run");
                copyTree(templ, game);
                if (p.prepare) p.prepare(game);
                const Outcome o = run(p, game, at, kind);
                const std::string where = std::string(p.name) + ", " + kind + " at call " +
                                          std::to_string(at) + " (" + lines[at - 1] + ")";
                EXPECT_EQ(o.killed, std::string(kind) == "kill") << where << ": " << o.err;

                // Nothing half-made is listed: the quest folder's packages are those of either state.
                for (const std::string& name : os::listFiles(game + "/PQuest", "*.pkg"))
                    EXPECT_FALSE(os::isWorkName(name)) << where;

                std::string state = p.state(game, reference);
                // "skipped": a package the batch could not read was left out, the others done.
                const bool settled = state == "old" || state == "new" || state == "skipped" ||
                                     (p.between && state == p.between);
                if (p.rerun && !settled) {
                    // A connection cut short: the next run of the command finishes it exactly.
                    const std::string cut = base.file("cut");
                    copyTree(game, cut);
                    copyTree(game, cut + "-opposite");
                    const Outcome again = run(p, cut, 0, "eio");
                    EXPECT_EQ(again.status, 0) << where << ": " << again.err;
                    EXPECT_EQ(connectionFiles(cut), reference) << where << ": the next run";
                    const Outcome opposite = run(p, cut + "-opposite", 0, "eio", "", true);
                    EXPECT_EQ(opposite.status, 0) << where << ": " << opposite.err;
                    const std::string settled = connectionFiles(cut + "-opposite");
                    EXPECT_TRUE(settled == oppositeFromOld || settled == oppositeFromNew)
                        << where << ": the opposite command gives " << settled;
                    fs::remove_all(cut);
                    fs::remove_all(cut + "-opposite");
                    state = "cut short";
                } else {
                    EXPECT_TRUE(settled) << where << ": " << state;
                }
                if (o.status == 0 && !p.silent) {
                    EXPECT_EQ(state, "new") << where << ": reported done";
                }
                if (!o.killed && state != "new" && !p.silent) {
                    EXPECT_NE(o.status, 0) << where << ": not done but reported done";
                    // The tool's message, or its record of the package it skipped.
                    EXPECT_FALSE(o.err.empty() && o.out.find("skipped") == std::string::npos)
                        << where << ": no message";
                }
                ++tally[kind][state + (o.killed ? "" : o.status == 0 ? " (done)" : " (failure reported)")];

                // The start-up clean-up takes every work file a run left.
                os::removeLeftovers(game);
                os::removeLeftovers(game + "/PQuest");
                os::removeLeftovers(game + "/tmp");
                for (const std::string& folder : p.workFolderMayStay) {
                    if (!fs::is_directory(fs::symlink_status(game + "/" + folder))) continue;
                    for (const auto& e : fs::directory_iterator(game + "/" + folder)) {
                        if (!os::isWorkName(e.path().filename().string())) continue;
                        EXPECT_TRUE(fs::is_directory(fs::symlink_status(e.path()))) << where << ": " << e.path();
                        fs::remove_all(e.path());
                    }
                }
                // The next copy of a connection file cleans its folder first.
                if (fs::is_directory(game + "/user-data/Tolvarin/backups"))
                    for (const auto& e : fs::directory_iterator(game + "/user-data/Tolvarin/backups"))
                        os::removeLeftovers(e.path().string());
                EXPECT_EQ(workLeftovers(game, p.usersOwn), std::vector<std::string>{}) << where;
                // A clean-up cut short leaves only what the next one takes.
                if (p.silent) {
                    EXPECT_EQ(p.state(game, reference), "new") << where << ": after the next clean-up";
                }
                fs::remove_all(game);
            }
        }
        // The figures of the path, for the record: the calls by name, and what each fault left.
        std::map<std::string, int> byName;
        for (const std::string& line : lines)
            ++byName[line.substr(0, line.find('\t'))];
        std::cout << p.name << ": " << lines.size() << " calls (";
        const char* sep = "";
        for (const auto& [name, n] : byName) {
            std::cout << sep << name << " " << n;
            sep = ", ";
        }
        std::cout << ")";
        for (const auto& [kind, states] : tally) {
            std::cout << "; " << kind << ":";
            sep = " ";
            for (const auto& [state, n] : states) {
                std::cout << sep << n << " " << state;
                sep = ", ";
            }
        }
        std::cout << "\n";
    }
};

namespace {

const char* const kOrion = "Orion.pkg";

// A saved quest with logic, an item text and one own picture.
void saveQuest(const std::string& game, const std::string& file, const WStr& name) {
    TQuest q{TGameFolder(game)};
    q.PackagePath = os::fromUtf8(file);
    q.Name = name;
    Fill(q.Logic, "logic");
    q.ItemText = u"Old text";
    auto picture = std::make_unique<TBufQX>();
    Fill(*picture, "picture");
    q.Picture_Add(std::move(picture), u"", u"");
    const std::optional<QuestSaveFailure> failure = q.SaveToPack();
    ASSERT_FALSE(failure) << failure->Cause;
}

void makeOldGame(const std::string& game) {
    fs::create_directories(game + "/tmp");
    saveQuest(game, kOrion, u"Orion");
    saveQuest(game, "Scout.pkg", u"Scout");
    std::ofstream(game + "/Tolvarin.txt", std::ios::binary) << "// list\r\nNext=10001\r\n10000=Orion.pkg\r\n";
    std::ofstream(game + "/Tolvarin.hst", std::ios::binary) << "10000=Orion.pkg\r\n";
}

std::string packageState(const std::string& file, const std::string& old,
                         const std::function<bool(TQuest&)>& isNew) {
    const std::string bytes = read(file);
    if (bytes == old) return "old";
    TQuest q;
    q.LoadFromPack(os::fromUtf8(file));
    if (q.PackagePath.empty())
        return "a package that does not load (" + std::to_string(bytes.size()) + " bytes)";
    return isNew(q) ? "new" : "another quest: " + os::toUtf8(q.Name);
}

std::map<std::string, std::string> oldBytes;  // file -> bytes of the old state, per path

// The copies of the connection files in the run's data folder, by bytes.
std::vector<std::string> connectionCopies(const std::string& game) {
    std::vector<std::string> copies;
    const std::string root = game + "/user-data/Tolvarin/backups";
    if (!fs::is_directory(root)) return copies;
    for (const auto& folder : fs::directory_iterator(root))
        for (const std::string& name : os::listFiles(folder.path().string(), "*-Tolvarin.*"))
            copies.push_back(read(folder.path().string() + "/" + name));
    return copies;
}

// "" when every copy is one of the given contents, else what is wrong.
std::string copiesAmong(const std::string& game, const std::vector<std::string>& allowed) {
    for (const std::string& copy : connectionCopies(game))
        if (std::find(allowed.begin(), allowed.end(), copy) == allowed.end())
            return "a copy that is no earlier file (" + std::to_string(copy.size()) + " bytes)";
    return "";
}

// The bytes of a file in the run's trash (under its name, or its name and "-0001" and so on when
// that was taken), or "" when it is not there.
std::string trashed(const std::string& game, const std::string& name) {
    const std::string folder = game + "/user-data/Trash/files";
    if (!fs::is_directory(folder)) return {};
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n == name || n.rfind(name + "-", 0) == 0) return read(e.path().string());
    }
    return {};
}

bool exists(const std::string& path) {
    return fs::exists(fs::symlink_status(path));
}

}  // namespace

TEST_F(FaultInjection, EditorSave) {
    exercise({"the editor's save",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["save"] = read(game + "/PQuest/Orion.pkg");
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"save", game, kOrion};
              },
              [](const std::string& game, const std::string&) {
                  return packageState(game + "/PQuest/Orion.pkg", oldBytes["save"], [](TQuest& q) {
                      return q.Name == u"Changed" && q.ItemText == u"New text" && q.Picture_Count() == 2;
                  });
              }});
}

TEST_F(FaultInjection, QuestPack) {
    exercise({"quest pack",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["pack"] = read(game + "/PQuest/Orion.pkg");
                  fs::create_directories(game + "/folder");
                  std::ofstream(game + "/folder/questinfo.txt", std::ios::binary)
                      << "Id=0123456789abcdef0123456789abcdef\r\nName=Packed\r\nItemText=From a folder\r\n";
                  std::ofstream(game + "/folder/logic.qm", std::ios::binary) << "packed logic";
              },
              false,
              [](const std::string& game) {
                  return std::vector<std::string>{
                      "quest", "pack", game + "/folder", game + "/PQuest/Orion.pkg", "--game", game};
              },
              [](const std::string& game, const std::string&) {
                  return packageState(game + "/PQuest/Orion.pkg", oldBytes["pack"], [](TQuest& q) {
                      return q.Name == u"Packed" && q.ItemText == u"From a folder";
                  });
              }});
}

TEST_F(FaultInjection, PkgCreate) {
    exercise(
        {"pkg create",
         [](const std::string& game) {
             makeOldGame(game);
             oldBytes["create"] = read(game + "/PQuest/Orion.pkg");
             fs::create_directories(game + "/tree/sub");
             std::ofstream(game + "/tree/a.txt", std::ios::binary) << "first";
             std::ofstream(game + "/tree/sub/b.txt", std::ios::binary) << "second";
         },
         false,
         [](const std::string& game) {
             return std::vector<std::string>{"pkg", "create", game + "/PQuest/Orion.pkg", game + "/tree"};
         },
         [](const std::string& game, const std::string&) {
             const std::string file = game + "/PQuest/Orion.pkg";
             if (read(file) == oldBytes["create"]) return std::string("old");
             try {
                 const bool built = PackFiles(file) == std::vector<WStr>{u"a.txt", u"sub\\b.txt"} &&
                                    PackEntry(file, u"sub\\b.txt") == "second";
                 return std::string(built ? "new" : "another package");
             } catch (const std::exception&) {
                 return std::string("a package that does not open");
             }
         }});
}

// Every file of a package written under a folder that holds an older copy of one of them and a
// link where the package has a folder: each file is there whole (the old copy or the entry's
// bytes) or not at all, never half-written, and nothing is ever written where the link leads.
TEST_F(FaultInjection, PkgExtract) {
    static const std::map<WStr, std::string> entries{{u"a.txt", "first"},
                                                     {u"d.txt", "fourth"},
                                                     {u"sub\\b.bin", std::string(70000, 'b') + "end"},
                                                     {u"sub\\c.txt", "third"}};
    // What stands at each name before: an older copy, a link to the user's file (which goes, as
    // a name, right before the new file takes its place), or nothing.
    static const std::map<std::string, std::string> before{{"a.txt", "stale"}, {"d.txt", "keep"}};
    exercise({"pkg extract",
              [](const std::string& game) {
                  MakePackage(game + "/p.pkg", entries);
                  fs::create_directories(game + "/out");
                  std::ofstream(game + "/out/a.txt", std::ios::binary) << "stale";
                  fs::create_directories(game + "/elsewhere");
                  std::ofstream(game + "/elsewhere/keep.txt", std::ios::binary) << "keep";
                  fs::create_directory_symlink("../elsewhere", game + "/out/sub");
                  fs::create_symlink("../elsewhere/keep.txt", game + "/out/d.txt");
              },
              false,
              [](const std::string& game) {
                  return std::vector<std::string>{"pkg", "extract", game + "/p.pkg", game + "/out"};
              },
              [](const std::string& game, const std::string&) {
                  std::vector<std::string> elsewhere;
                  for (const auto& e : fs::directory_iterator(game + "/elsewhere"))
                      elsewhere.push_back(e.path().filename().string());
                  if (elsewhere != std::vector<std::string>{"keep.txt"} || read(game + "/elsewhere/keep.txt") != "keep")
                      return std::string("written through the link");
                  int fresh = 0, old = 0;
                  for (const auto& [path, bytes] : entries) {
                      std::string file = os::toUtf8(path);
                      std::replace(file.begin(), file.end(), '\\', '/');
                      const std::string full = game + "/out/" + file;
                      const std::string now = read(full);
                      const auto was = before.find(file);
                      if (now == bytes)
                          ++fresh;
                      else if (!exists(full) ? file != "a.txt" : was != before.end() && now == was->second)
                          ++old;
                      else
                          return file + " holds " + std::to_string(now.size()) + " other bytes";
                  }
                  for (const auto& e : fs::recursive_directory_iterator(game + "/out"))
                      if (e.is_regular_file() && !os::isWorkName(e.path().filename().string()) &&
                          !os::isWorkName(e.path().parent_path().filename().string()) &&
                          !entries.count(os::fromUtf8(e.path().filename().string())) &&
                          !entries.count(u"sub\\" + os::fromUtf8(e.path().filename().string())))
                          return "a stray file " + e.path().string();
                  return std::string(old == 4 ? "old" : fresh == 4 ? "new" : "each file old or new");
              },
              false, {}, "each file old or new", {"out", "out/sub"}});
}

TEST_F(FaultInjection, Compaction) {
    exercise({"compaction",
              [](const std::string& game) {
                  makeOldGame(game);
                  // A package with dead space: an entry deleted and saved in place.
                  const std::string file = game + "/PQuest/Dead.pkg";
                  MakePackage(file,
                              {{u"keep.txt", std::string(3000, 'k')}, {u"drop.txt", std::string(5000, 'd')}});
                  {
                      TPackFileQX pack;
                      pack.Open(os::fromUtf8(file));
                      pack.Root->Entry_Delete(u"drop.txt");
                      pack.Save();
                  }
                  oldBytes["compact"] = read(file);
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"compact", game + "/PQuest/Dead.pkg"};
              },
              [](const std::string& game, const std::string&) {
                  const std::string file = game + "/PQuest/Dead.pkg";
                  const std::string bytes = read(file);
                  if (bytes == oldBytes["compact"]) return std::string("old");
                  try {
                      const bool compact = bytes.size() < oldBytes["compact"].size() &&
                                           PackFiles(file) == std::vector<WStr>{u"keep.txt"} &&
                                           PackEntry(file, u"keep.txt") == std::string(3000, 'k');
                      return std::string(compact ? "new" : "another package");
                  } catch (const std::exception&) {
                      return std::string("a package that does not open");
                  }
              }});
}

namespace {

// The user's files that look like work names of this or earlier versions (relative path -> bytes).
const std::map<std::string, std::string> kLookAlikes{
    {"Tolvarin.txt.backup", "my copy of the list"},
    {"TOLVARIN.HST.before", "my copy of the history"},
    {"PQuest/00000000.tmp", "my text"},
    {"PQuest/Orion.pkg.saving", "my package"},
    {"PQuest/.tolvarin-backup/deep/notes.txt", "precious"},
    {"tmp/tlvreport", "a report"},
    {"tmp/tlvquest-photos/1.jpg", "a photo"},
};

// The work folders of killed writers in the run's copy, by the file each holds.
std::vector<std::string> killedLeftovers;

}  // namespace

// The start-up clean-up over killed writers' work folders (one with a nested writer's) in the game,
// quest and temporary folders, beside the user's look-alikes: a fault anywhere loses none of the
// user's files, and what a clean-up cut short leaves, the next one takes.
TEST_F(FaultInjection, CleanUp) {
    exercise({"clean-up",
              [](const std::string& game) {
                  makeOldGame(game);
                  for (const auto& [file, bytes] : kLookAlikes) {
                      fs::create_directories(fs::path(game + "/" + file).parent_path());
                      std::ofstream(game + "/" + file, std::ios::binary) << bytes;
                  }
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"cleanup", game};
              },
              [](const std::string& game, const std::string&) {
                  for (const auto& [file, bytes] : kLookAlikes)
                      if (read(game + "/" + file) != bytes) return "the user's " + file + " changed";
                  int whole = 0, gone = 0;
                  for (const std::string& file : killedLeftovers) {
                      const fs::path folder = fs::path(game + "/" + file).parent_path();
                      if (exists(game + "/" + file)) ++whole;
                      if (!exists(folder.string()) || madeOrRemovedHalfway(folder)) ++gone;
                  }
                  const int all = static_cast<int>(killedLeftovers.size());
                  return std::string(gone == all ? "new" : whole == all ? "old" : "between");
              },
              false, {}, "between", {},
              [](const std::string& game) {
                  killedLeftovers.clear();
                  const std::string quests = testsys::leaveWorkFolder(game + "/PQuest", {{"Orion.pkg", "half"}});
                  const std::string nested = testsys::leaveWorkFolder(quests, {{"entry", "half"}});
                  const std::string inGame = testsys::leaveWorkFolder(game, {{"Tolvarin.txt", "half"}});
                  const std::string inTemp = testsys::leaveWorkFolder(game + "/tmp", {{"a.jpg", "half"}});
                  ASSERT_FALSE(quests.empty() || nested.empty() || inGame.empty() || inTemp.empty());
                  for (const std::string& file : {quests + "/Orion.pkg", nested + "/entry", inGame + "/Tolvarin.txt",
                                                  inTemp + "/a.jpg"})
                      killedLeftovers.push_back(fs::relative(file, game).string());
              },
              {"PQuest/.tolvarin-backup"}, true});
}

TEST_F(FaultInjection, Connect) {
    exercise({"connect",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["connect"] = connectionFiles(game);
                  oldBytes["connect.txt"] = read(game + "/Tolvarin.txt");
                  oldBytes["connect.hst"] = read(game + "/Tolvarin.hst");
              },
              false,
              [](const std::string& game) {
                  return std::vector<std::string>{"connect", game, "Scout.pkg"};
              },
              [](const std::string& game, const std::string& reference) {
                  const std::string files = connectionFiles(game);
                  const std::string copies = copiesAmong(game, {oldBytes["connect.txt"], oldBytes["connect.hst"]});
                  if (!copies.empty()) return copies;
                  return files == oldBytes["connect"] ? std::string("old")
                         : files == reference         ? std::string("new")
                                                      : "between: " + files;
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"disconnect", game, "Scout.pkg"};
              }});
}

TEST_F(FaultInjection, Disconnect) {
    exercise({"disconnect",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["disconnect"] = connectionFiles(game);
                  oldBytes["disconnect.txt"] = read(game + "/Tolvarin.txt");
                  oldBytes["disconnect.hst"] = read(game + "/Tolvarin.hst");
              },
              false,
              [](const std::string& game) {
                  return std::vector<std::string>{"disconnect", game, kOrion};
              },
              [](const std::string& game, const std::string& reference) {
                  const std::string files = connectionFiles(game);
                  const std::string copies =
                      copiesAmong(game, {oldBytes["disconnect.txt"], oldBytes["disconnect.hst"]});
                  if (!copies.empty()) return copies;
                  return files == oldBytes["disconnect"] ? std::string("old")
                         : files == reference            ? std::string("new")
                                                         : "between: " + files;
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"connect", game, kOrion};
              }});
}

// The game folder's lock is among the calls the connection paths fail at: the open of the folder
// and its flock, before the list is written.
TEST_F(FaultInjection, TheGameFolderLockIsAmongTheCallsFailed) {
    GameFolder maker;
    makeOldGame(maker.path());
    const std::string game = base.file("locked");
    copyTree(maker.path(), game);
    const std::string log = base.file("lock-calls.log");
    WritePath connect{"connect", {}, false, [](const std::string& g) {
                          return std::vector<std::string>{"connect", g, "Scout.pkg"};
                      },
                      {}};  // no state: only the calls are looked at
    ASSERT_EQ(run(connect, game, 0, "eio", log).status, 0);
    const std::string calls = read(log);
    const size_t flock = calls.find("flock\t" + game + "\n");
    ASSERT_NE(flock, std::string::npos) << calls;
    EXPECT_NE(calls.rfind("open\t" + game + "\n", flock), std::string::npos) << calls;
    EXPECT_NE(calls.find("rename\t" + game + "/Tolvarin.txt\n", flock), std::string::npos)
        << "held until the list is written: " << calls;
}

namespace {

// A valid quest package in game/incoming, made elsewhere; its bytes.
std::string incomingQuest(const std::string& game, const std::string& file, const WStr& name) {
    saveQuest(game, file, name);
    fs::create_directories(game + "/incoming");
    fs::rename(game + "/PQuest/" + file, game + "/incoming/" + file);
    return read(game + "/incoming/" + file);
}

}  // namespace

TEST_F(FaultInjection, InstallByDrop) {
    exercise({"install",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["install"] = incomingQuest(game, "Nova.pkg", u"Nova");
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"install", game, game + "/incoming/Nova.pkg"};
              },
              [](const std::string& game, const std::string&) {
                  const std::string file = game + "/PQuest/Nova.pkg";
                  if (!exists(file)) return std::string("old");
                  return read(file) == oldBytes["install"] ? std::string("new") : std::string("a damaged copy");
              }});
}

// A package of the same name that does not load is replaced: it goes to the trash first, and is
// never lost. A run that failed after the trash took it has installed nothing and kept it there,
// as the message then says: that counts as the old state.
TEST_F(FaultInjection, InstallOverAnUnreadablePackage) {
    exercise({"install over an unreadable package",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["replace"] = incomingQuest(game, "Nova.pkg", u"Nova");
                  oldBytes["broken"] = "not a package";
                  std::ofstream(game + "/PQuest/Nova.pkg", std::ios::binary) << oldBytes["broken"];
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"install", game, game + "/incoming/Nova.pkg"};
              },
              [](const std::string& game, const std::string&) {
                  const std::string file = game + "/PQuest/Nova.pkg";
                  const std::string inTrash = trashed(game, "Nova.pkg");
                  const std::string here = exists(file) ? read(file) : std::string();
                  if (here == oldBytes["broken"]) return std::string("old");
                  if (inTrash != oldBytes["broken"]) return std::string("the unreadable package lost");
                  if (here.empty()) return std::string("old");
                  return here == oldBytes["replace"] ? std::string("new") : std::string("a damaged copy");
              }});
}

#ifdef TOLVARIN_TEST_ARCHIVES
// An archive dropped: its package, in a folder of the archive, is extracted into a work file and
// installed as a single package is; the archive's other entries are left.
TEST_F(FaultInjection, InstallFromAnArchive) {
    exercise({"install from an archive",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["archive"] = incomingQuest(game, "Nova.pkg", u"Nova");
                  WriteArchive(game + "/incoming/quests.zip", "zip",
                               {{"Nova 1.0/Nova.pkg", oldBytes["archive"]}, {"Nova 1.0/readme.txt", "read me"}});
                  fs::remove(game + "/incoming/Nova.pkg");
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"install-archive", game, game + "/incoming/quests.zip"};
              },
              [](const std::string& game, const std::string&) {
                  const std::string file = game + "/PQuest/Nova.pkg";
                  if (!exists(file)) return std::string("old");
                  return read(file) == oldBytes["archive"] ? std::string("new") : std::string("a damaged copy");
              }});
}
#endif

// A listed, connected quest's new version (the same Id, another file name) takes the old file's
// name: the old package goes to the trash, the connection files stay as they are. A failure after
// the trash took the old package puts it back in its place (or, killed, leaves it in the trash):
// both count as the old state; the package is never lost.
TEST_F(FaultInjection, UpdateByIdKeepsTheFileNameAndTheConnection) {
    exercise({"update by Id",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["update-old"] = read(game + "/PQuest/Orion.pkg");
                  {
                      // Made in a game folder of its own, from a copy: the same Id, another name.
                      TempDir other;
                      fs::create_directories(other.file("PQuest"));
                      fs::copy_file(game + "/PQuest/Orion.pkg", other.file("PQuest/Orion.pkg"));
                      TQuest q{TGameFolder(other.path())};
                      q.LoadFromPack(u"Orion.pkg");
                      q.Name = u"Orion 2";
                      ASSERT_FALSE(q.SaveToPack());
                      q.Package.reset();
                      fs::create_directories(game + "/incoming");
                      fs::copy_file(other.file("PQuest/Orion.pkg"), game + "/incoming/Orion-2.pkg");
                  }
                  oldBytes["update-new"] = read(game + "/incoming/Orion-2.pkg");
                  oldBytes["update-list"] = connectionFiles(game);
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"update", game, game + "/incoming/Orion-2.pkg"};
              },
              [](const std::string& game, const std::string&) {
                  if (connectionFiles(game) != oldBytes["update-list"]) return std::string("connection files changed");
                  if (exists(game + "/PQuest/Orion-2.pkg")) return std::string("installed beside the old one");
                  const std::string file = game + "/PQuest/Orion.pkg";
                  const std::string here = exists(file) ? read(file) : std::string();
                  if (here == oldBytes["update-old"]) return std::string("old");
                  if (trashed(game, "Orion.pkg") != oldBytes["update-old"]) return std::string("the old package lost");
                  if (here.empty()) return std::string("old");
                  return here == oldBytes["update-new"] ? std::string("new") : std::string("a damaged copy");
              }});
}

// Delete moves the package to the trash after disconnecting it. The package is never lost: it is
// in the quest folder as it was (its connection given back, or, after a kill between the two
// steps, taken out: both count as the old state) or whole in the trash and disconnected.
TEST_F(FaultInjection, DeleteToTheTrash) {
    exercise({"delete to the trash",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["trash"] = read(game + "/PQuest/Orion.pkg");
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"trash", game, kOrion};
              },
              [](const std::string& game, const std::string&) {
                  const std::string file = game + "/PQuest/Orion.pkg";
                  const bool listed = read(game + "/Tolvarin.txt").find("=Orion.pkg") != std::string::npos;
                  if (exists(file))
                      return read(file) == oldBytes["trash"] ? std::string("old") : std::string("a changed package");
                  if (trashed(game, "Orion.pkg") != oldBytes["trash"]) return std::string("the package lost");
                  return listed ? std::string("in the trash but still connected") : std::string("new");
              }});
}

// Delete of a package on another disk than home moves it to that disk's own trash (.Trash-$uid in
// its top folder, here the game folder), with the same outcomes.
TEST_F(FaultInjection, DeleteToTheTrashOfAnotherDisk) {
    exercise({"delete to the trash of another disk",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["trash"] = read(game + "/PQuest/Orion.pkg");
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"trash-volume", game, kOrion};
              },
              [](const std::string& game, const std::string&) {
                  const std::string file = game + "/PQuest/Orion.pkg";
                  const std::string inTrash = game + "/.Trash-" + std::to_string(::getuid()) + "/files/Orion.pkg";
                  const bool listed = read(game + "/Tolvarin.txt").find("=Orion.pkg") != std::string::npos;
                  if (exists(file))
                      return read(file) == oldBytes["trash"] ? std::string("old") : std::string("a changed package");
                  if (!exists(inTrash) || read(inTrash) != oldBytes["trash"]) return std::string("the package lost");
                  return listed ? std::string("in the trash but still connected") : std::string("new");
              }});
}

// В корзину for a package that does not load: its entry leaves the connection list, then the file
// goes to the trash; it is never lost.
TEST_F(FaultInjection, RemoveAnUnreadablePackage) {
    exercise({"remove an unreadable package",
              [](const std::string& game) {
                  makeOldGame(game);
                  std::ofstream(game + "/PQuest/Broken.pkg", std::ios::binary) << "not a package";
                  std::ofstream(game + "/Tolvarin.txt", std::ios::binary)
                      << "Next=10002\r\n10000=Orion.pkg\r\n10001=Broken.pkg\r\n";
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"remove", game, "Broken.pkg"};
              },
              [](const std::string& game, const std::string&) {
                  const std::string file = game + "/PQuest/Broken.pkg";
                  const bool listed = read(game + "/Tolvarin.txt").find("=Broken.pkg") != std::string::npos;
                  if (exists(file))
                      return read(file) == "not a package" ? std::string("old") : std::string("a changed file");
                  if (trashed(game, "Broken.pkg") != "not a package") return std::string("the package lost");
                  return listed ? std::string("in the trash but still listed") : std::string("new");
              }});
}

// The connection list put back from the copy taken before Scout.pkg was connected; the list as it
// was is kept as a copy first.
TEST_F(FaultInjection, RestoreTheConnectionList) {
    exercise({"restore",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["restored"] = read(game + "/Tolvarin.txt");
                  // The list with Scout.pkg connected, as the driver makes it before the faults.
                  const std::string scratch = game + "-scratch";
                  copyTree(game, scratch);
                  TQuest scout{TGameFolder(scratch)};
                  scout.LoadFromPack(u"Scout.pkg");
                  ConnectQuest(scout, true);
                  oldBytes["connected"] = read(scratch + "/Tolvarin.txt");
                  fs::remove_all(scratch);
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"restore", game};
              },
              [](const std::string& game, const std::string&) {
                  const std::string list = read(game + "/Tolvarin.txt");
                  const std::vector<std::string> copies = connectionCopies(game);
                  if (list == oldBytes["connected"]) return std::string("old");
                  if (list != oldBytes["restored"]) return "another list: " + list;
                  return std::find(copies.begin(), copies.end(), oldBytes["connected"]) != copies.end()
                             ? std::string("new")
                             : std::string("restored without a copy of the list it replaced");
                }});
}

// Undo of a connect puts the list back, then the history: a run cut short leaves the files as the
// connect left them, both as before it, or the list as before with the history still holding the
// new number (what a disconnect leaves).
TEST_F(FaultInjection, UndoAConnect) {
    exercise({"undo a connect",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["list"] = read(game + "/Tolvarin.txt");
                  oldBytes["history"] = read(game + "/Tolvarin.hst");
                  const std::string scratch = game + "-scratch";
                  copyTree(game, scratch);
                  TQuest scout{TGameFolder(scratch)};
                  scout.LoadFromPack(u"Scout.pkg");
                  ConnectQuest(scout, true);
                  oldBytes["connected list"] = read(scratch + "/Tolvarin.txt");
                  oldBytes["connected history"] = read(scratch + "/Tolvarin.hst");
                  fs::remove_all(scratch);
              },
              true, [](const std::string& game) { return std::vector<std::string>{"undo-connect", game}; },
              [](const std::string& game, const std::string&) {
                  const std::string list = read(game + "/Tolvarin.txt"), history = read(game + "/Tolvarin.hst");
                  const bool listBack = list == oldBytes["list"], historyBack = history == oldBytes["history"];
                  if (list == oldBytes["connected list"] && history == oldBytes["connected history"])
                      return std::string("old");
                  if (listBack && historyBack) return std::string("new");
                  if (listBack && history == oldBytes["connected history"]) return std::string("list back");
                  return "another state: " + list + " / " + history;
              },
              false, {}, "list back"});
}

// Undo of a Delete moves the package back from the trash, then puts the connection files back: the
// package is never lost (in the trash as Delete left it, or back in the quest folder, connected
// again or, cut short between the steps, not yet).
TEST_F(FaultInjection, UndoADelete) {
    exercise({"undo a delete",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["package"] = read(game + "/PQuest/Orion.pkg");
                  oldBytes["list"] = read(game + "/Tolvarin.txt");
              },
              true, [](const std::string& game) { return std::vector<std::string>{"undo-trash", game, kOrion}; },
              [](const std::string& game, const std::string&) {
                  const std::string file = game + "/PQuest/Orion.pkg";
                  const bool listed = read(game + "/Tolvarin.txt") == oldBytes["list"];
                  if (!exists(file))
                      return trashed(game, "Orion.pkg") == oldBytes["package"] ? std::string("old")
                                                                               : std::string("the package lost");
                  if (read(file) != oldBytes["package"]) return std::string("a changed package");
                  return listed ? std::string("new") : std::string("back but not connected");
              },
              false, {}, "back but not connected"});
}

// Several packages connected in one command: the history is written once with every new entry
// marked, then the list, then the history without the marks.
TEST_F(FaultInjection, ConnectBatch) {
    exercise({"connect batch",
              [](const std::string& game) {
                  makeOldGame(game);
                  saveQuest(game, "Vega.pkg", u"Vega");
                  oldBytes["batch"] = connectionFiles(game);
              },
              false,
              [](const std::string& game) {
                  return std::vector<std::string>{"connect", game, "Scout.pkg", "Vega.pkg", kOrion};
              },
              [](const std::string& game, const std::string& reference) {
                  const std::string files = connectionFiles(game);
                  if (files == oldBytes["batch"]) return std::string("old");
                  if (files == reference) return std::string("new");
                  // A package that could not be read is skipped with its reason and the others
                  // connected, as connecting them one by one would.
                  for (const char* other : {"Scout.pkg", "Vega.pkg"}) {
                      const std::string one = std::string("10001=") + other + "\r\n";
                      if (files == "// list\r\nNext=10002\r\n10000=Orion.pkg\r\n" + one + "\n--\n10000=Orion.pkg\r\n" + one)
                          return std::string("skipped");
                  }
                  return "between: " + files;
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"disconnect", game, "Scout.pkg", "Vega.pkg", kOrion};
              }});
}
