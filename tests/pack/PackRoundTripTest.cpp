// Round trip: random edits of a package against a model of its tree. After every save the
// package, also as opened by a fresh object, must hold exactly the model, byte for byte, read
// through interleaved slots in pieces of odd sizes; after every compaction its layout must be the
// minimal depth-first one. Compaction in one pass (SaveAndCompact) must write exactly what Save and
// SaveCompact write.
#include "pack/QX_HsFile.h"

#include "PackFixture.h"
#include "platform/Path.h"
#include "support/Expect.h"
#include "support/TempDir.h"

#include <map>
#include <memory>
#include <random>

using namespace packtest;

namespace {

// One entry of the model tree that the package is checked against.
struct Node {
    bool folder = true;
    std::string name;  // code-page bytes as last given
    std::string data;
    std::map<std::string, Node> children;  // by upper-cased name
    bool unsaved = false;                  // a file added since the last save
};

// True while any file in the subtree has been added since the last save. compact() uses it to
// decide whether SaveCompact may be expected to refuse.
bool anyUnsaved(const Node& n) {
    if (n.unsaved) return true;
    for (const auto& [k, c] : n.children)
        if (anyUnsaved(c)) return true;
    return false;
}

void markSaved(Node& n) {
    n.unsaved = false;
    for (auto& [k, c] : n.children)
        markSaved(c);
}

// Applies random edits to one package and to its model together. Save, compact and reopen each end
// by checking the package against the model. The package starts empty in a temporary folder.
class RoundTrip {
public:
    // path_ is built from dir_, which is initialised first because it is declared before path_.
    explicit RoundTrip(uint32_t seed, bool onePass = false)
        : g_(seed), path_(W(dir_.file("r.pkg"))), onePass_(onePass) {
        pack_ = std::make_unique<TPackFileQX>();
        pack_->CreateNew(path_);
    }

    // The package's bytes after each compaction.
    const std::vector<std::string>& compacted() const { return compacted_; }

    // The roll of pick(100) chooses 40% file adds, 10% folder adds, 15% removals, 13% saves, 12%
    // compactions and 10% reopens. The loop stops at the first fatal failure, so a broken package
    // is not edited further.
    void run(int steps) {
        for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
            SCOPED_TRACE(step);
            const int op = pick(100);
            if (op < 40)
                addFile();
            else if (op < 50)
                addFolder();
            else if (op < 65)
                remove();
            else if (op < 78)
                save();
            else if (op < 90)
                compact();
            else
                reopen();
        }
        // The closing save marks everything saved, so the compact after it cannot take the refusal
        // branch, and every run records at least one compaction.
        save();
        compact();
        reopen();
    }

private:
    std::mt19937 g_;
    TempDir dir_;
    WStr path_;
    std::unique_ptr<TPackFileQX> pack_;
    Node root_;
    int sources_ = 0;
    bool onePass_;
    std::vector<std::string> compacted_;

    // Every random choice draws from g_, so one seed repeats the same run.
    int pick(int n) { return static_cast<int>(g_() % static_cast<uint32_t>(n)); }

    // Short names from a small alphabet collide often, in ASCII case and in Cyrillic case.
    std::string name() {
        static const char* parts[] = {"a", "b", "A", "B", "ё", "Ё", "я", "Я", "_", "1", "."};
        std::string n;
        // One name in 20 is 62 characters of x and ж, close to the 63 bytes a record copies.
        if (pick(20) == 0) {
            for (int i = 0; i < 62; ++i)
                n += CP(pick(2) ? "x" : "ж");
            return n;
        }
        // Otherwise a name has 1 to 3 parts out of eleven, so a, A, ё and Ё recur often. upper()
        // folds only a and A together, as the package does.
        for (int i = 0, len = 1 + pick(3); i < len; ++i)
            n += CP(parts[pick(11)]);
        return n;
    }

    // The names as callers may write them: ASCII letters in any case.
    std::vector<std::string> respell(std::vector<std::string> parts) {
        // A coin is drawn for every byte, letter or not, but only ASCII letters flip case, by xor
        // with 0x20.
        for (std::string& p : parts)
            for (char& c : p)
                if (pick(2) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                    c = static_cast<char>(c ^ 0x20);
        return parts;
    }

    // A path with either separator.
    WStr join(const std::vector<std::string>& parts) {
        std::string s;
        for (size_t i = 0; i < parts.size(); ++i)
            s += (i ? (pick(2) ? "\\" : "/") : "") + parts[i];
        return os::fromCodePage(s);
    }

    WStr spell(const std::vector<std::string>& parts) { return join(respell(parts)); }

    // A random folder of the model, by its path.
    std::vector<std::string> folder() {
        std::vector<std::string> parts;
        Node* n = &root_;
        // Each step goes down with chance 2/3 into a random subfolder and stops early at a folder
        // without subfolders. The empty path is the root.
        while (pick(3) != 0) {
            std::vector<Node*> subs;
            for (auto& [k, c] : n->children)
                if (c.folder) subs.push_back(&c);
            if (subs.empty()) break;
            n = subs[static_cast<size_t>(pick(static_cast<int>(subs.size())))];
            parts.push_back(n->name);
        }
        return parts;
    }

    Node* find(const std::vector<std::string>& parts) {
        Node* n = &root_;
        for (const std::string& p : parts) {
            // Looks up by upper-cased name, as the package does, and returns nullptr when a part
            // is missing.
            auto it = n->children.find(upper(p));
            if (it == n->children.end()) return nullptr;
            n = &it->second;
        }
        return n;
    }

    // Folder_Add on the package: false when it raises (a file stands in the way).
    bool folderAdded(const WStr& path) {
        try {
            return pack_->Root->Folder_Add(path);
        } catch (const ErrorQX&) {
            return false;
        }
    }

    // Folder_Add on the model: false when a file stands in the way.
    bool modelFolderAdd(const std::vector<std::string>& parts) {
        Node* n = &root_;
        // Missing folders are created under the name as given, while existing entries keep their
        // stored name. The callers' leading parts are existing folders and a new folder is empty,
        // so a file can only be met before anything is created, and a false return leaves the
        // model unchanged.
        for (const std::string& p : parts) {
            auto [it, added] = n->children.try_emplace(upper(p));
            if (added) it->second.name = p;
            if (!it->second.folder) return false;
            n = &it->second;
        }
        return true;
    }

    std::string data() {
        // A quarter of sizes sit at 0 to 2 or around one and two 65536-byte blocks, a quarter
        // spread up to 139999, and the rest stay under 300.
        static const size_t sizes[] = {0, 1, 2, 65535, 65536, 65537, 131071, 131072, 131073};
        const int kind = pick(4);
        const size_t size = kind == 0   ? sizes[pick(9)]
                            : kind == 1 ? static_cast<size_t>(pick(140000))
                                        : static_cast<size_t>(pick(300));
        return content(size, g_(), pick(2) == 0);
    }

    void addFolder() {
        std::vector<std::string> parts = folder();
        for (int i = 0, n = 1 + pick(2); i < n; ++i)
            parts.push_back(name());
        parts = respell(parts);  // new folders keep the case they are added in
        const bool expect = modelFolderAdd(parts);
        EXPECT_EQ(folderAdded(join(parts)), expect);
    }

    void addFile() {
        // With chance 1/4 the file goes into a new folder below a random one. Folder_Add must
        // agree with the model, which includes returning true for a folder that already exists.
        std::vector<std::string> parts = folder();
        if (pick(4) == 0) parts.push_back(name());
        parts = respell(parts);
        const bool expect = modelFolderAdd(parts);
        if (!parts.empty()) {
            ASSERT_EQ(folderAdded(join(parts)), expect);
        }
        if (!expect) return;
        // The folder is found under a fresh respelling, so this lookup must ignore ASCII case.
        THsFolderQX* f = parts.empty() ? pack_->Root.get() : pack_->Root->Folder_FindPath(spell(parts));
        ASSERT_NE(f, nullptr);
        const std::string bytes = data();
        const std::string n = name();
        const WStr source = W(dir_.write("src" + std::to_string(sources_++), bytes));
        // One file in five is added with kind 1, the rest with kind 2.
        ASSERT_TRUE(f->File_Add(source, os::fromCodePage(n), pick(5) == 0 ? 1 : 2));
        // Any model entry with that upper-cased name, file or folder, is replaced by the new file
        // under the name just given, marked unsaved.
        Node& node = find(parts)->children[upper(n)];
        node = Node{false, n, bytes, {}, true};
    }

    void remove() {
        std::vector<std::string> parts = folder();
        Node* parent = find(parts);
        // name() never yields the ~ suffix, so the path is absent and Entry_Delete must raise.
        // This branch also covers folders with no children.
        if (parent->children.empty() || pick(5) == 0) {
            parts.push_back(name() + "~");  // never present
            EXPECT_THROW(pack_->Root->Entry_Delete(spell(parts)), ErrorQX);
            return;
        }
        // Erasing a folder drops its whole subtree from the model.
        auto it = parent->children.begin();
        std::advance(it, pick(static_cast<int>(parent->children.size())));
        parts.push_back(it->second.name);
        parent->children.erase(it);
        EXPECT_TRUE(pack_->Root->Entry_Delete(spell(parts)));
    }

    void save() {
        ASSERT_TRUE(pack_->Save());
        markSaved(root_);
        verify();
    }

    void compact() {
        // With unsaved files present, half the time SaveCompact must refuse and leave the file's
        // bytes unchanged. Otherwise the package is compacted in one call or in two.
        if (anyUnsaved(root_) && pick(2) == 0) {
            const std::string before = TempDir::read(os::toUtf8(path_));
            EXPECT_ERROR_QX(pack_->SaveCompact(), "Нельзя сжимать несобранный пакетный файл");
            EXPECT_EQ(TempDir::read(os::toUtf8(path_)), before);
            return;
        }
        if (onePass_) {
            ASSERT_TRUE(pack_->SaveAndCompact());
        } else {
            ASSERT_TRUE(pack_->Save());
            ASSERT_TRUE(pack_->SaveCompact());
        }
        markSaved(root_);
        // Afterwards no temporary file remains, the root table starts at 4, and the depth-first
        // layout ends exactly at the end of the file, so there are no gaps or trailing bytes.
        EXPECT_FALSE(os::fileExists(dir_.file("00000000.tmp")));
        const std::string bytes = TempDir::read(os::toUtf8(path_));
        compacted_.push_back(bytes);
        EXPECT_EQ(u32(bytes, 0), 4u);
        EXPECT_EQ(layout(*pack_->Root, 4), bytes.size());
        verify();
    }

    void reopen() {
        // Saving first keeps the unsaved edits. The assignment destroys the old object before the
        // new one opens the file, which the read tests show cannot be opened while another object
        // holds it.
        ASSERT_TRUE(pack_->Save());
        markSaved(root_);
        pack_ = std::make_unique<TPackFileQX>();
        ASSERT_TRUE(pack_->Open(path_));
        verify();
    }

    // The end of the depth-first layout starting at pos; checks every table and offset on the way.
    size_t layout(THsFolderQX& f, size_t pos) {
        // Each table is 12 + 158 * Count bytes, followed by each entry's data in record order,
        // with a folder's table and contents placed recursively in its turn. For example, a root
        // with one file of PackSize 50 ends at 4 + 170 + 50 = 224.
        EXPECT_EQ(f.TableSize, 12 + 158 * f.Count);
        pos += f.TableSize;
        for (uint32_t i = 0; i < f.Count; ++i) {
            const THsEntryQX* e = f.Entry_Get(static_cast<int32_t>(i));
            EXPECT_EQ(e->Free, 0u);  // no spare records after compaction
            EXPECT_EQ(e->Offset, pos);
            if (THsFolderQX* sub = f.Link_Get(e)) {
                EXPECT_EQ(e->PackSize, sub->TableSize);
                pos = layout(*sub, pos);
            } else {
                pos += e->PackSize;
            }
        }
        return pos;
    }

    void compare(THsFolderQX& f, const Node& n, std::vector<std::string>& parts,
                 std::vector<std::pair<std::vector<std::string>, const Node*>>& files) {
        // Each live record must match a model child by upper-cased name, with stored bytes equal
        // to the model name and the folder kinds agreeing. The live count must equal the child
        // count, so both missing entries and duplicates show up.
        uint32_t live = 0;
        for (uint32_t i = 0; i < f.Count; ++i) {
            const THsEntryQX* e = f.Entry_Get(static_cast<int32_t>(i));
            if (e->Free != 0) continue;
            ++live;
            const std::string stored(e->Name_Bytes());
            auto it = n.children.find(upper(stored));
            if (it == n.children.end()) {
                ADD_FAILURE() << "unexpected entry " << os::toUtf8(e->Name_Get());
                continue;
            }
            EXPECT_EQ(stored, it->second.name);
            EXPECT_EQ(e->Kind == kHsKindFolder, it->second.folder);
            parts.push_back(stored);
            if (THsFolderQX* sub = f.Link_Get(e))
                compare(*sub, it->second, parts, files);
            else
                files.push_back({parts, &it->second});
            parts.pop_back();
        }
        EXPECT_EQ(live, n.children.size());
    }

    void verify() {
        std::vector<std::string> parts;
        std::vector<std::pair<std::vector<std::string>, const Node*>> files;
        compare(*pack_->Root, root_, parts, files);
        // Shuffling mixes files from different folders into each group of slots.
        std::shuffle(files.begin(), files.end(), g_);
        // Up to 16 files at once, read round robin in pieces of odd sizes.
        static const int32_t pieces[] = {1, 7, 999, 4099, 65535, 65537, 70001};
        std::vector<char> buf(70001);
        // Each group fills up to kHsFileCount slots and is closed before the next group opens.
        for (size_t first = 0; first < files.size(); first += kHsFileCount) {
            const size_t last = std::min(files.size(), first + kHsFileCount);
            std::vector<int32_t> slots;
            std::vector<std::string> got(last - first);
            for (size_t i = first; i < last; ++i) {
                slots.push_back(pack_->File_Open(spell(files[i].first)));
                ASSERT_GE(slots.back(), 0);
                ASSERT_EQ(static_cast<size_t>(pack_->File_Size(slots.back())), files[i].second->data.size());
            }
            // Reads go round robin until every slot holds its full size. Pieces of 65535, 65537
            // and 70001 bytes straddle block boundaries.
            for (bool more = true; more;) {
                more = false;
                for (size_t i = 0; i < slots.size(); ++i) {
                    const std::string& want = files[first + i].second->data;
                    if (got[i].size() == want.size()) continue;
                    const size_t n =
                        std::min<size_t>(static_cast<size_t>(pieces[pick(7)]), want.size() - got[i].size());
                    ASSERT_TRUE(pack_->File_Read(slots[i], buf.data(), static_cast<int32_t>(n)));
                    got[i].append(buf.data(), n);
                    more = true;
                }
            }
            for (size_t i = 0; i < slots.size(); ++i) {
                EXPECT_TRUE(got[i] == files[first + i].second->data);
                EXPECT_TRUE(pack_->File_Close(slots[i]));
            }
        }
    }
};

}  // namespace

// Six seeds of 70 steps each, stopping at the first fatal failure.
TEST(PackRoundTrip, RandomTreesReadBackByteForByte) {
    for (uint32_t seed = 1; seed <= 6 && !HasFatalFailure(); ++seed) {
        SCOPED_TRACE(seed);
        RoundTrip(seed).run(70);
    }
}

// The same edits, compacted in two steps and in one: every compacted package is the same file.
TEST(PackRoundTrip, OnePassCompactionWritesWhatTwoStepsWrite) {
    // The two compaction paths draw nothing different from g_, so both objects with one seed make
    // the same edits and compactions, and their compacted files can be compared one by one.
    for (uint32_t seed = 11; seed <= 14 && !HasFatalFailure(); ++seed) {
        SCOPED_TRACE(seed);
        RoundTrip twoSteps(seed), onePass(seed, true);
        twoSteps.run(60);
        onePass.run(60);
        ASSERT_EQ(onePass.compacted().size(), twoSteps.compacted().size());
        for (size_t i = 0; i < twoSteps.compacted().size(); ++i)
            EXPECT_TRUE(onePass.compacted()[i] == twoSteps.compacted()[i]) << "compaction " << i;
    }
}
