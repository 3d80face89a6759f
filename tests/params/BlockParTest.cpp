/*
 * Tests the parameter tree TBlockParQX: adding, finding, numbering and deleting parameters and
 * blocks, occurrence paths such as "b:1", paths with '.', '/' and '\\' separators, blocks created
 * by path, and clearing. Parameters are numbered in name order only in a sorted block that holds
 * nothing but parameters; otherwise they are numbered in file order, while occurrence paths always
 * follow file order. After each edit the tests expect TreeFault from TreeCheck.h to return an
 * empty string. One test checks every step of random edits against a plain list kept beside the
 * tree.
 */
#include "params/QX_BlockPar.h"

#include "TreeCheck.h"
#include "platform/CodePage.h"
#include "support/Expect.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

// b=1, a=2, b=3 in that order, plus whatever makes the block number in file order.
enum class Extra { None, CommentLine, SubBlock };

// The extra element goes between a=2 and the second b, so the two b parameters are not adjacent in
// file order.
void fillBab(TBlockParQX& t, Extra extra) {
    t.Par_Add(u"b", u"1");
    t.Par_Add(u"a", u"2");
    if (extra == Extra::CommentLine) t.El_Add()->ElComment = u"// note";
    if (extra == Extra::SubBlock) t.Block_Add(u"z");
    t.Par_Add(u"b", u"3");
}

// Collects names by parameter number, 0 to Par_Count()-1, so the result shows the numbering order
// rather than file order.
std::vector<WStr> names(const TBlockParQX& t) {
    std::vector<WStr> r;
    for (int32_t i = 0; i < t.Par_Count(); ++i)
        r.push_back(t.Par_GetName(i));
    return r;
}

}  // namespace

// Sorted with no extra gives a,b,b, so number 1 is b=1 and number 2 is b=3. A comment line, a
// sub-block or an unsorted block keeps file order b,a,b, so number 1 is a=2.
TEST(BlockPar, NumberingFollowsNameOrderOnlyInSortedParameterOnlyBlocks) {
    struct Case {
        const char* what;
        bool sorted;
        Extra extra;
        // order is the expected names by number; value1 and value2 are the values at numbers 1 and
        // 2.
        std::vector<WStr> order;
        WStr value1, value2;
    } cases[] = {
        {"sorted", true, Extra::None, {u"a", u"b", u"b"}, u"1", u"3"},
        {"unsorted", false, Extra::None, {u"b", u"a", u"b"}, u"2", u"3"},
        {"sorted with a comment line", true, Extra::CommentLine, {u"b", u"a", u"b"}, u"2", u"3"},
        {"sorted with a sub-block", true, Extra::SubBlock, {u"b", u"a", u"b"}, u"2", u"3"},
        {"unsorted with a comment line", false, Extra::CommentLine, {u"b", u"a", u"b"}, u"2", u"3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBlockParQX t(c.sorted);
        fillBab(t, c.extra);
        EXPECT_EQ(TreeFault(t), "");
        EXPECT_EQ(names(t), c.order);
        EXPECT_EQ(t.Par_Get(1), c.value1);
        EXPECT_EQ(t.Par_Get(2), c.value2);
        EXPECT_EQ(t.Par_Get(u"b"), u"1");
        EXPECT_EQ(t.Par_Get(u"b:1"), u"3");
        // Occurrences count from 0 and b occurs twice, so index 2 is past the group.
        EXPECT_ERROR_QX(t.GetEl(u"b:2"), "GetEl. Path=b:2");
        EXPECT_EQ(t.Par_Count(u"b"), 2);
        EXPECT_EQ(t.Par_Count(u"a"), 1);
        EXPECT_EQ(t.Par_Count(u"c"), 0);

        // Deleting by number deletes the parameter that number names.
        const WStr first = t.Par_GetName(0);
        // In the sorted case number 0 is a, which leaves both b's. In every other case it is the
        // first b, which leaves one.
        t.Par_Delete(0);
        EXPECT_EQ(TreeFault(t), "");
        EXPECT_EQ(t.Par_Count(), 2);
        EXPECT_EQ(t.Par_Count(first), first == u"b" ? 1 : 0);
    }
}

TEST(BlockPar, DeletingKeepsGroupsRight) {
    TBlockParQX t(true);
    fillBab(t, Extra::None);
    // With only parameters in a sorted block, number 0 is a; afterwards the first b becomes number
    // 0.
    t.Par_Delete(0);  // a
    EXPECT_EQ(TreeFault(t), "");
    EXPECT_EQ(t.Par_Get(u"b"), u"1");
    EXPECT_EQ(t.GetEl(u"b")->GroupCount, 2);
    t.Par_Delete(0);  // the first b
    EXPECT_EQ(TreeFault(t), "");
    EXPECT_EQ(t.Par_Get(u"b"), u"3");
    // Deleting the head makes b=3 the new head, and its group index and count are renumbered.
    EXPECT_EQ(t.GetEl(u"b")->GroupIndex, 0);
    EXPECT_EQ(t.GetEl(u"b")->GroupCount, 1);
    EXPECT_EQ(t.Par_Count(u"b"), 1);
    EXPECT_ERROR_QX(t.GetEl(u"b:1"), "GetEl. Path=b:1");

    // The head of a group between other groups, and a member in its middle.
    TBlockParQX u(true);
    // In file order the group b holds three parameters and then the block, four members in all; c
    // and a groups sit around them.
    for (const char16_t* n : {u"c", u"b", u"a", u"b", u"b", u"a"})
        u.Par_Add(n, n);
    u.Block_Add(u"b");  // parameters and blocks of one name share a group
    TBlockParElQX* head = u.GetEl(u"b");
    // This is taken before the head is deleted, so it is the third b in file order, which becomes
    // b:1 once the head is gone.
    TBlockParElQX* middle = u.GetEl(u"b:2");
    u.El_Delete(head);
    EXPECT_EQ(TreeFault(u), "");
    EXPECT_EQ(u.GetEl(u"b")->GroupCount, 3);
    u.El_Delete(middle);
    EXPECT_EQ(TreeFault(u), "");
    EXPECT_EQ(u.Par_Count(u"b"), 1);
    EXPECT_EQ(u.Block_Count(u"b"), 1);
    EXPECT_EQ(u.GetEl(u"b:1")->Kind, TBlockParElQX::KindBlock);
}

// Random additions and deletions against a plain list: after every step the index, the groups, the
// numbering and the occurrence paths agree with the model.
TEST(BlockPar, IndexAgreesWithAModelUnderRandomEdits) {
    // Fixed seed, so every run makes the same edits.
    std::mt19937 rng(4);
    for (bool sorted : {true, false}) {
        for (int round = 0; round < 30; ++round) {
            TBlockParQX t(sorted);
            struct Item {
                int32_t kind;
                WStr name, value;
            };
            // kind uses the same numbers as TBlockParElQX::Kind (0 comment, 1 parameter, 2 block),
            // because the loop below compares them directly.
            std::vector<Item> model;  // file order
            for (int step = 0; step < 60; ++step) {
                // Only four names, so groups grow and mix with blocks often.
                const WStr name(1, static_cast<char16_t>(u'a' + rng() % 4));
                // The value identifies the parameter, so a deletion by number can be found in the
                // model by value.
                const WStr value = IntToStrQX(step, 3);
                // Case 0 adds a block. Case 1 adds a comment line in every third round and
                // otherwise deletes. Cases 2 and 3 delete when there is a parameter. Everything
                // else adds a parameter.
                switch (rng() % 8) {
                case 0:
                    t.Block_Add(name);
                    model.push_back({2, name, {}});
                    break;
                case 1:
                    if (round % 3 == 0) {  // some blocks also hold comment lines
                        t.El_Add();
                        model.push_back({0, {}, {}});
                        break;
                    }
                    // In the other rounds case 1 counts as a deletion.
                    [[fallthrough]];
                case 2:
                case 3:
                    if (t.Par_Count() > 0) {
                        // The number stays below Par_Count, so Par_Delete is always given a valid
                        // number.
                        const int32_t no = static_cast<int32_t>(rng() % t.Par_Count());
                        const WStr n = t.Par_GetName(no), v = t.Par_Get(no);
                        t.Par_Delete(no);
                        // The model entry is found by value and its name is compared, so this
                        // checks that the number named the parameter the numbering promised.
                        auto it = std::find_if(model.begin(), model.end(),
                                               [&](const Item& i) { return i.kind == 1 && i.value == v; });
                        ASSERT_NE(it, model.end());
                        EXPECT_EQ(it->name, n);
                        model.erase(it);
                        break;
                    }
                    // With no parameter to delete, the step adds one instead.
                    [[fallthrough]];
                default:
                    t.Par_Add(name, value);
                    model.push_back({1, name, value});
                }
                ASSERT_EQ(TreeFault(t), "") << "step " << step;

                // The expected numbering keeps the parameters in file order and re-sorts them by
                // name only in a sorted block with no comments or blocks. stable_sort keeps equal
                // names in file order, so b=1 stays before b=3.
                std::vector<Item> numbered;
                for (const Item& i : model)
                    if (i.kind == 1) numbered.push_back(i);
                if (sorted && numbered.size() == model.size())
                    std::stable_sort(numbered.begin(), numbered.end(),
                                     [](const Item& x, const Item& y) { return x.name < y.name; });
                ASSERT_EQ(t.Par_Count(), static_cast<int32_t>(numbered.size()));
                const std::vector<const TBlockParElQX*> all = t.Par_All();
                ASSERT_EQ(all.size(), numbered.size());
                for (size_t i = 0; i < numbered.size(); ++i) {
                    ASSERT_EQ(t.Par_GetName(static_cast<int32_t>(i)), numbered[i].name);
                    ASSERT_EQ(t.Par_Get(static_cast<int32_t>(i)), numbered[i].value);
                    ASSERT_EQ(all[i]->ElValue, numbered[i].value) << "Par_All numbers as Par_Get does";
                }
                // For each name, k walks n:0, n:1, and so on across parameters and blocks together
                // in file order. Comment lines have an empty name and are skipped.
                for (char16_t c = u'a'; c < u'e'; ++c) {
                    const WStr n(1, c);
                    int32_t k = 0, pars = 0, blocks = 0;
                    for (const Item& i : model) {
                        if (i.name != n) continue;
                        pars += i.kind == 1;
                        blocks += i.kind == 2;
                        // The occurrence number is turned into decimal text through UTF-8 and then
                        // converted to WStr.
                        const TBlockParElQX* el = t.GetEl(n + u":" + os::fromUtf8(std::to_string(k++)));
                        ASSERT_EQ(el->Kind, i.kind);
                        ASSERT_EQ(el->ElValue, i.value);
                    }
                    ASSERT_EQ(t.Par_Count(n), pars);
                    ASSERT_EQ(t.Block_Count(n), blocks);
                }
            }
        }
    }
}

// Numbers 3 and -1 lie outside 0..2, and so does -2 in u.
TEST(BlockPar, NumbersOutOfRangeFailAndChangeNothing) {
    TBlockParQX t(true);
    fillBab(t, Extra::None);
    EXPECT_ERROR_QX(t.Par_Get(3), "TBlockParQX.Par_Get. no=3");
    EXPECT_ERROR_QX(t.Par_Get(-1), "TBlockParQX.Par_Get. no=-1");
    EXPECT_ERROR_QX(t.Par_GetName(3), "TBlockParQX.Par_GetName. no=3");
    // Par_Delete reports Par_Get's message, so it looks the number up before changing anything.
    EXPECT_ERROR_QX(t.Par_Delete(3), "TBlockParQX.Par_Get. no=3");
    TBlockParQX u(false);
    fillBab(u, Extra::CommentLine);
    EXPECT_ERROR_QX(u.Par_Delete(-2), "TBlockParQX.Par_Get. no=-2");
    EXPECT_ERROR_QX(u.Par_GetName(3), "TBlockParQX.Par_GetName. no=3");
    // The dumps match what fillBab built, showing that the failed calls left both trees unchanged.
    EXPECT_EQ(Dump(t), "b=[1]a=[2]b=[3]");
    EXPECT_EQ(Dump(u), "b=[1]a=[2]#[// note]b=[3]");
    EXPECT_EQ(TreeFault(t), "");
}

// Names compare by UTF-16 code unit, so "10" sorts before "2" and the empty name comes first.
// Digits come before uppercase, uppercase before lowercase, and lowercase before Cyrillic.
TEST(BlockPar, NamesSortByCodeUnit) {
    TBlockParQX t(true);
    for (const char16_t* n : {u"9", u"10", u"Б", u"a", u"Z", u"", u"100", u"2"})
        t.Par_Add(n, u"");
    EXPECT_EQ(names(t), (std::vector<WStr>{u"", u"10", u"100", u"2", u"9", u"Z", u"a", u"Б"}));
    TBlockParQX six(true);
    // With IntToStrQX padding to six digits, text order equals numeric order.
    for (int32_t n : {9, 10, 100, 2, 0})
        six.Par_Add(IntToStrQX(n, 6), IntToStrQX(n, 1));
    EXPECT_EQ(names(six), (std::vector<WStr>{u"000000", u"000002", u"000009", u"000010", u"000100"}));
}

TEST(BlockPar, LookupsByName) {
    TBlockParQX t(true);
    t.Par_Add(u"Name", u"first");
    t.Block_Add(u"Id");
    t.Par_Add(u"Next", u"1");
    t.Par_Add(u"Next", u"2");
    t.Par_Add(u"Имя", u"x");

    // A block name looked up as a parameter fails with Block_Get's message, while the OrEmpty form
    // returns an empty string.
    EXPECT_ERROR_QX(t.Par_GetByName(u"Id"), "TBlockParQX.Block_Get. name=Id");
    EXPECT_EQ(t.Par_GetByNameOrEmpty(u"Id"), u"");
    EXPECT_EQ(t.Par_GetByNameOrEmpty(u"name"), u"") << "letter case matters";
    EXPECT_EQ(t.Par_GetByName(u"Имя"), u"x");
    // Par_Set on a missing name fails and does not add it.
    EXPECT_ERROR_QX(t.Par_Set(u"Имена", u"y"), "TBlockParQX.Block_Get. name=Имена");
    EXPECT_ERROR_QX(t.Block_Get(u"Name"), "TBlockParQX.Block_Get. name=Name");
    EXPECT_EQ(t.Block_Get(u"Id"), t.BlockPath_Get(u"Id"));

    // Par_SetAdd overwrites the first occurrence (Next=1 becomes 3) and appends only when the name
    // is absent.
    t.Par_SetAdd(u"Next", u"3");
    EXPECT_EQ(t.Par_Get(u"Next"), u"3");
    EXPECT_EQ(t.Par_Get(u"Next:1"), u"2");
    t.Par_SetAdd(u"Count", u"5");
    EXPECT_EQ(t.LastEl->ElName, u"Count") << "appended at the end of the list";
    t.Par_Set(u"Name", u"second");
    EXPECT_EQ(t.Par_GetByName(u"Name"), u"second");
    EXPECT_EQ(Dump(t), "Name=[second]Id^{}Next=[3]Next=[2]Имя=[x]Count=[5]");
    EXPECT_EQ(TreeFault(t), "");
}

// '.', '/' and '\\' are interchangeable and one trailing separator is ignored. After ':' the
// digits pick the occurrence, with none meaning 0, so "b:x1y" reads as b:1. 2147483648 fails
// instead of wrapping.
TEST(BlockPar, Paths) {
    struct Case {
        const char16_t* path;
        const char* value;  // the value of the parameter named, or the error of Par_Get
    } cases[] = {
        {u"FormMain.ButOk", "Ok"},
        {u"FormMain/ButOk", "Ok"},
        {u"FormMain\\ButOk", "Ok"},
        {u"FormMain/Sub.X", "1"},
        {u"FormMain\\Sub/X.", "1"},
        {u"FormMain.ButOk.", "Ok"},
        {u"b", "1"},
        {u"b:0", "1"},
        {u"b:1", "3"},
        {u"b:", "1"},
        {u"b:x1y", "3"},
        {u"b:2", "!GetEl. Path=b:2"},
        {u"b:2147483648", "!GetEl. Path=b:2147483648"},
        {u".x", "7"},
        {u"", "!GetEl. Path="},
        {u"Missing", "!GetEl. Path=Missing"},
        {u"Param.X", "!GetEl. Path=Param.X"},
        {u"FormMain..ButOk", "!GetEl. Path=FormMain..ButOk"},
        {u"FormMain:1.ButOk", "!GetEl. Path=FormMain:1.ButOk"},
        {u"FormMain.", "!Par_Get. Path=FormMain."},
        {u"FormMain", "!Par_Get. Path=FormMain"},
    };
    for (bool sorted : {true, false}) {
        TBlockParQX t(sorted);
        TBlockParQX* form = t.Block_Add(u"FormMain");
        form->Par_Add(u"ButOk", u"Ok");
        form->Block_Add(u"Sub")->Par_Add(u"X", u"1");
        t.Par_Add(u"Param", u"P");
        t.Par_Add(u"b", u"1");
        // A block with an empty name, reached by the leading separator in ".x".
        t.Block_Add(u"")->Par_Add(u"x", u"7");
        t.Par_Add(u"b", u"3");
        for (const Case& c : cases) {
            SCOPED_TRACE(os::toUtf8(c.path) + (sorted ? " sorted" : " unsorted"));
            // A leading '!' marks the expected error text, which follows it.
            if (c.value[0] == '!') {
                EXPECT_ERROR_QX(t.Par_Get(c.path), c.value + 1);
            } else {
                EXPECT_EQ(os::toUtf8(t.Par_Get(c.path)), c.value);
            }
        }
        EXPECT_EQ(t.BlockPath_Get(u"FormMain."), form);
        EXPECT_EQ(t.BlockPath_Get(u"FormMain/Sub"), form->Block_Get(u"Sub"));
        EXPECT_EQ(t.GetEl(u".")->Kind, TBlockParElQX::KindBlock) << "a single empty segment";
        // A path ending at a parameter fails with BlockPath_Get's own message, but a missing
        // segment fails with GetEl's.
        EXPECT_ERROR_QX(t.BlockPath_Get(u"Param"), "TBlockParQX.BlockPath_Get. Path=Param");
        EXPECT_ERROR_QX(t.BlockPath_Get(u"Nope/x"), "GetEl. Path=Nope/x");
    }
}

TEST(BlockPar, CountingByPathCreatesMissingBlocks) {
    TBlockParQX t(true);
    // The missing block A is created on the way, while the last segment x is only counted.
    EXPECT_EQ(t.Par_CountPath(u"A.x"), 0);
    ASSERT_EQ(t.Block_Count(u"A"), 1);
    EXPECT_TRUE(t.Block_Get(u"A")->Sorted);
    EXPECT_EQ(t.Block_Get(u"A")->ElCount, 0);
    EXPECT_EQ(t.Par_CountPath(u"A.x"), 0);
    EXPECT_EQ(t.ElCount, 1) << "the second count adds nothing";

    t.Block_Get(u"A")->Par_Add(u"x", u"1");
    t.Block_Get(u"A")->Par_Add(u"x", u"2");
    EXPECT_EQ(t.Par_CountPath(u"A/x"), 2);
    t.Par_Add(u"y", u"");
    EXPECT_EQ(t.Par_CountPath(u"y"), 1) << "one segment counts in the tree itself";

    // A segment that names a parameter gets a block of the same name beside it.
    t.Par_Add(u"P", u"v");
    // P is a parameter, so a block P is added beside it to carry the path on.
    EXPECT_EQ(t.Par_CountPath(u"P.q"), 0);
    EXPECT_EQ(t.Par_Count(u"P"), 1);
    EXPECT_EQ(t.Block_Count(u"P"), 1);
    EXPECT_EQ(TreeFault(t), "");

    TBlockParQX u(false);
    EXPECT_EQ(u.Par_CountPath(u"L.M.n"), 0);
    EXPECT_EQ(Dump(u), "L^{M^{}}") << "blocks are created sorted";
}

TEST(BlockPar, AddingBlocksByPath) {
    TBlockParQX t(true);
    // BlockPath_Add reuses existing blocks for the leading segments and always adds a new last
    // one, so a second call makes C:1.
    TBlockParQX* c = t.BlockPath_Add(u"A.B.C");
    EXPECT_EQ(t.Block_Count(u"A"), 1);
    EXPECT_EQ(t.Block_Get(u"A")->Block_Count(u"B"), 1);
    EXPECT_EQ(t.BlockPath_Get(u"A/B/C"), c);
    TBlockParQX* c2 = t.BlockPath_Add(u"A\\B\\C");
    EXPECT_NE(c2, c);
    EXPECT_EQ(t.BlockPath_Get(u"A.B.C:1"), c2);
    // GetAdd returns the block that already exists instead of adding one.
    EXPECT_EQ(t.BlockPath_GetAdd(u"A.B"), t.BlockPath_Get(u"A.B"));
    t.BlockPath_Add(u"D:1");
    EXPECT_EQ(t.Block_Count(u"D:1"), 1) << "the new name is taken as it stands";
    EXPECT_EQ(Dump(t), "A^{B^{C^{}C^{}}}D:1^{}");
    EXPECT_EQ(TreeFault(t), "");
}

TEST(BlockPar, DeletingAnyElementKeepsTheIndexValid) {
    TBlockParQX t(true);
    TBlockParElQX* a = t.Par_Add(u"a", u"1");
    t.Block_Add(u"a")->Par_Add(u"x", u"");
    TBlockParElQX* block = t.GetEl(u"a:1");
    TBlockParElQX* note = t.El_Add();
    // Deleting a parameter shifts the group, so block a becomes occurrence 0.
    t.El_Delete(a);
    EXPECT_EQ(TreeFault(t), "");
    EXPECT_EQ(t.GetEl(u"a"), block);
    t.El_Delete(block);
    t.El_Delete(note);
    EXPECT_EQ(TreeFault(t), "");
    EXPECT_EQ(t.ElCount, 0);
    EXPECT_ERROR_QX(t.GetEl(u"a"), "GetEl. Path=a");

    TBlockParQX other(true);
    TBlockParElQX* foreign = other.Par_Add(u"f", u"");
    t.Par_Add(u"g", u"");
    t.El_Delete(foreign);  // not an element of t: left alone
    // A null element is ignored.
    t.El_Delete(nullptr);
    EXPECT_EQ(TreeFault(t), "");
    EXPECT_EQ(TreeFault(other), "");
    EXPECT_EQ(other.Par_Get(u"f"), u"");
}

TEST(BlockPar, ClearKeepsTheSortMode) {
    TBlockParQX t(false);
    t.BlockPath_Add(u"A.B");
    t.Par_Add(u"x", u"1");
    // Clear empties the block and resets every counter but keeps Sorted.
    t.Clear();
    EXPECT_FALSE(t.Sorted);
    EXPECT_EQ(t.FirstEl, nullptr);
    EXPECT_EQ(t.ElCount + t.ParCount + t.BlockCount + t.SortCount, 0);
    TBlockParQX s(true);
    s.Par_Add(u"x", u"1");
    s.Clear();
    EXPECT_TRUE(s.SortIndex.empty());
    s.Par_Add(u"y", u"2");
    EXPECT_EQ(TreeFault(s), "");

    TBlockParElQX el;
    el.ElName = u"n";
    el.ElValue = u"v";
    // MakeBlock keeps the name, empties the value and adds a sorted sub-block.
    el.MakeBlock();
    EXPECT_EQ(el.Kind, TBlockParElQX::KindBlock);
    EXPECT_TRUE(el.SubBlock->Sorted);
    EXPECT_EQ(el.ElName, u"n");
    EXPECT_EQ(el.ElValue, u"");
    // Clearing an element makes it a comment again, with no sub-block and an empty name.
    el.Clear();
    EXPECT_EQ(el.Kind, TBlockParElQX::KindComment);
    EXPECT_EQ(el.SubBlock, nullptr);
    EXPECT_EQ(el.ElName, u"");
}

// A tree keeps its memory in one pool: a cleared block frees its own elements, a cleared tree
// everything at once, and both fill again; texts grow and shrink in place of the old ones.
TEST(BlockPar, ClearedBlocksAndTreesFillAgain) {
    const WStr longText(700, u'ж');  // above the pool's largest piece class
    TBlockParQX t(true);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TBlockParQX* b = t.BlockPath_Add(u"A.B");
        for (int i = 0; i < 50; ++i)
            b->Par_Add(u"p" + WStr(1, static_cast<char16_t>(u'a' + i % 26)), i % 7 ? u"short" : longText);
        for (int i = 0; i < 20; ++i)
            b->Par_Set(u"pa", i % 2 ? longText + longText : WStr(i, u'x'));
        // Sorted and parameters only, so number 0 is the first "pa". LastEl is the last added,
        // "px" from i=49.
        b->Par_Delete(0);
        b->El_Delete(b->LastEl);
        EXPECT_EQ(TreeFault(t), "");
        EXPECT_EQ(b->Par_GetByName(u"ph"), longText);
        EXPECT_EQ(b->Par_GetByName(u"pa"), u"short");  // the first "pa", grown and shrunk, is gone
        b->Clear();
        b->Par_Add(u"only", u"1");
        t.Par_Add(u"top", longText);
        EXPECT_EQ(Dump(t), "A^{B^{only=[1]}}top=[" + os::toUtf8(longText) + "]");
        t.Clear();
        EXPECT_EQ(Dump(t), "");
    }
}
