// Large folder tables: their names and spare records are kept in an index. Records, lookups and the
// reuse of spare records must be exactly those of a record-by-record search.
#include "pack/QX_HsFile.h"

#include "PackFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

using namespace packtest;

namespace {

// The records of one folder as the rules give them: a name per record, "" for a spare record.
struct Model {
    std::vector<std::string> records;

    int find(const std::string& name) const {
        for (size_t i = 0; i < records.size(); ++i)
            if (!records[i].empty() && upper(records[i]) == upper(name)) return static_cast<int>(i);
        return -1;
    }
    // The lowest spare record; ten more when there is none.
    int take() {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].empty()) return static_cast<int>(i);
        records.resize(records.size() + 10);
        return static_cast<int>(records.size() - 10);
    }
};

void expectSame(THsFolderQX& f, const Model& m) {
    ASSERT_EQ(f.Count, m.records.size());
    for (size_t i = 0; i < m.records.size(); ++i) {
        const THsEntryQX* e = f.Entry_Get(static_cast<int32_t>(i));
        EXPECT_EQ(e->Free != 0, m.records[i].empty()) << i;
        if (e->Free == 0) {
            EXPECT_EQ(std::string(e->Name_Bytes()), m.records[i]) << i;
        }
    }
}

int indexOf(THsFolderQX& f, const THsEntryQX* e) {
    for (uint32_t i = 0; i < f.Count; ++i)
        if (f.Entry_Get(static_cast<int32_t>(i)) == e) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(PackTable, AddsReplacementsAndDeletionsFollowTheRules) {
    TempDir dir;
    const WStr source = W(dir.write("src", "x"));
    const WStr path = W(dir.file("t.pkg"));
    std::mt19937 g(7);
    TPackFileQX pack;
    ASSERT_TRUE(pack.CreateNew(path));
    Model m;
    // Names that collide in ASCII case; files "f…" and folders "d…".
    auto name = [&](char kind) {
        std::string n = std::string(1, kind) + std::to_string(g() % 300);
        if (g() % 2) n = upper(n);
        return n;
    };
    for (int step = 0; step < 4000 && !HasFailure(); ++step) {
        SCOPED_TRACE(step);
        THsFolderQX& root = *pack.Root;
        const uint32_t op = g() % 12;
        if (op < 6) {
            const std::string n = name('f');
            ASSERT_TRUE(root.File_Add(source, W(n), 2));
            if (const int old = m.find(n); old >= 0) m.records[static_cast<size_t>(old)].clear();
            m.records[static_cast<size_t>(m.take())] = n;
        } else if (op < 7) {
            const std::string n = name('d');
            ASSERT_TRUE(root.Folder_Add(W(n)));
            if (m.find(n) < 0) m.records[static_cast<size_t>(m.take())] = n;
        } else if (op < 11) {
            const std::string n = name(g() % 2 ? 'f' : 'd');
            const int at = m.find(n);
            if (at >= 0)
                EXPECT_TRUE(root.Entry_Delete(W(n)));
            else
                EXPECT_THROW(root.Entry_Delete(W(n)), ErrorQX);
            if (at >= 0) m.records[static_cast<size_t>(at)].clear();
        } else if (g() % 4 == 0) {
            ASSERT_TRUE(pack.Save());  // and read back: the index is made again from the loaded table
        }
        const std::string probe = name(g() % 2 ? 'f' : 'd');
        EXPECT_EQ(indexOf(*pack.Root, pack.Root->Entry_Find(W(probe))), m.find(probe)) << probe;
        const THsEntryQX* spare = pack.Root->Entry_FindFree();
        int lowest = -1;
        for (size_t i = 0; i < m.records.size() && lowest < 0; ++i)
            if (m.records[i].empty()) lowest = static_cast<int>(i);
        EXPECT_EQ(indexOf(*pack.Root, spare), lowest);
        if (step % 100 == 0) expectSame(*pack.Root, m);
    }
    expectSame(*pack.Root, m);
    EXPECT_GT(m.records.size(), 100u);
}

// A damaged table may hold one name in several live records: the lowest always answers.
TEST(PackTable, ANameHeldTwiceIsFoundInItsLowestRecord) {
    std::vector<std::string> records;
    for (int i = 0; i < 30; ++i) {
        const bool twice = i == 3 || i == 7 || i == 12;
        records.push_back(record(twice ? "Twice" : "n" + std::to_string(i), 1, 0, 4, 0, i == 5 || i == 20));
    }
    TempDir dir;
    const WStr source = W(dir.write("src", "x"));
    TPackFileQX pack;
    ASSERT_TRUE(pack.Open(W(dir.write("d.pkg", le32(4) + table(records)))));
    THsFolderQX& root = *pack.Root;
    EXPECT_EQ(indexOf(root, root.Entry_Find(u"TWICE")), 3);
    ASSERT_TRUE(root.Entry_Delete(u"twice"));
    EXPECT_EQ(indexOf(root, root.Entry_Find(u"twice")), 7);
    // The replacement deletes record 7 and takes the lowest spare one, 3.
    ASSERT_TRUE(root.File_Add(source, u"twice", 2));
    EXPECT_EQ(indexOf(root, root.Entry_Find(u"twice")), 3);
    EXPECT_NE(root.Entry_Get(7)->Free, 0u);
    ASSERT_TRUE(root.Entry_Delete(u"twice"));
    EXPECT_EQ(indexOf(root, root.Entry_Find(u"twice")), 12);
    EXPECT_EQ(indexOf(root, root.Entry_FindFree()), 3);
    EXPECT_EQ(indexOf(root, root.Entry_Find(u"n29")), 29);
}
