// Every write path with a fault at each of its file calls in turn: an I/O error, a full disk and a
// kill. After each run the user's files hold the old state or the new one (a connection cut short
// is completed or undone exactly by the next connect or disconnect of that package), no work file is
// listed, the start-up clean-up leaves none behind, and a run that did not complete says so.
//
// The paths run as separate processes with FaultInject (LD_PRELOAD), which counts the calls below
// the run's game folder: tolvarin-cli for quest pack, pkg create, connect and disconnect, and
// fault_driver for the editor's save and compaction, which run as the window runs them.
#include "../quest/GameFolder.h"

#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/GameDir.h"
#include "support/TempDir.h"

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
    fs::copy(from, to, fs::copy_options::recursive);
}

std::string read(const std::string& path) {
    return TempDir::read(path);
}

// The entries a listing or a reader could meet: every name in the game folder and below, work
// files and work folders marked.
std::vector<std::string> workLeftovers(const std::string& game) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(game); it != fs::recursive_directory_iterator(); ++it)
        if (os::isWorkName(it->path().filename().string())) found.push_back(it->path().string());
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
    std::function<std::vector<std::string>(const std::string& game)> opposite;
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
                const Outcome o = run(p, game, at, kind);
                const std::string where = std::string(p.name) + ", " + kind + " at call " +
                                          std::to_string(at) + " (" + lines[at - 1] + ")";
                EXPECT_EQ(o.killed, std::string(kind) == "kill") << where << ": " << o.err;

                // Nothing half-made is listed: the quest folder's packages are those of either state.
                for (const std::string& name : os::listFiles(game + "/PQuest", "*.pkg"))
                    EXPECT_FALSE(os::isWorkName(name)) << where;

                std::string state = p.state(game, reference);
                if (p.rerun && state != "old" && state != "new") {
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
                    EXPECT_TRUE(state == "old" || state == "new") << where << ": " << state;
                }
                if (o.status == 0) EXPECT_EQ(state, "new") << where << ": reported done";
                if (!o.killed && state != "new") {
                    EXPECT_NE(o.status, 0) << where << ": not done but reported done";
                    // The tool's message, or its record of the package it skipped.
                    EXPECT_FALSE(o.err.empty() && o.out.find("skipped") == std::string::npos)
                        << where << ": no message";
                }
                ++tally[kind][state + (o.killed ? "" : o.status == 0 ? " (done)" : " (failure reported)")];

                // The start-up clean-up takes every work file a run left.
                GameDir = os::fromUtf8(game);
                os::removeLeftovers(game, {"Tolvarin.txt.??????", "Tolvarin.hst.??????"});
                os::removeLeftovers(game + "/PQuest", {"*.pkg.saving", "00000000.tmp"});
                os::removeLeftovers(game + "/tmp");
                EXPECT_EQ(workLeftovers(game), std::vector<std::string>{}) << where;
                GameDir.clear();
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
    const std::string old = os::currentFolder();
    os::setCurrentFolder(game + "/PQuest");
    TQuest q;
    q.PackagePath = os::fromUtf8(file);
    q.Name = name;
    Fill(q.Logic, "logic");
    q.ItemText = u"Old text";
    auto picture = std::make_unique<TBufQX>();
    Fill(*picture, "picture");
    q.Picture_Add(std::move(picture), u"", u"");
    q.SaveToPack();
    ASSERT_FALSE(q.PackagePath.empty()) << q.SaveError;
    os::setCurrentFolder(old);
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
    const std::string folder = os::currentFolder();
    q.LoadFromPack(os::fromUtf8(file));
    os::setCurrentFolder(folder);
    if (q.PackagePath.empty())
        return "a package that does not load (" + std::to_string(bytes.size()) + " bytes)";
    return isNew(q) ? "new" : "another quest: " + os::toUtf8(q.Name);
}

std::map<std::string, std::string> oldBytes;  // file -> bytes of the old state, per path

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

TEST_F(FaultInjection, Connect) {
    exercise({"connect",
              [](const std::string& game) {
                  makeOldGame(game);
                  oldBytes["connect"] = connectionFiles(game);
              },
              false,
              [](const std::string& game) {
                  return std::vector<std::string>{"connect", game, "Scout.pkg"};
              },
              [](const std::string& game, const std::string& reference) {
                  const std::string files = connectionFiles(game);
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
              },
              false,
              [](const std::string& game) {
                  return std::vector<std::string>{"disconnect", game, kOrion};
              },
              [](const std::string& game, const std::string& reference) {
                  const std::string files = connectionFiles(game);
                  return files == oldBytes["disconnect"] ? std::string("old")
                         : files == reference            ? std::string("new")
                                                         : "between: " + files;
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"connect", game, kOrion};
              }});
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
                  return files == oldBytes["batch"] ? std::string("old")
                         : files == reference       ? std::string("new")
                                                    : "between: " + files;
              },
              true,
              [](const std::string& game) {
                  return std::vector<std::string>{"disconnect", game, "Scout.pkg", "Vega.pkg", kOrion};
              }});
}
