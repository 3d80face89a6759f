/*
 * Exercises the file object: nested Open and Close counting, positioning, the error texts raised
 * on failure, the lock that keeps a second writer out in this or another process, and read-only
 * objects that open beside a writer.
 */
#include "base/QX_Buf.h"
#include "base/QX_File.h"

#include "support/Expect.h"
#include "support/TempDir.h"

#include <sys/wait.h>
#include <unistd.h>

TEST(FileQX, OpensNest) {
    TempDir dir;
    TFileQX f;
    f.SetFileName(dir.write("a", "abcdef"));
    f.Close();
    EXPECT_EQ(f.OpenCount, 0);
    f.Open();
    f.Open();
    // Opens nest: two Opens need two Closes, so after one Close the file is still open and Read
    // works.
    f.Close();
    char c[2];
    f.Read(c, 2);
    EXPECT_EQ(std::string(c, 2), "ab");
    f.Close();
    EXPECT_FALSE(f.Handle.isOpen());
    f.Open();
    f.Open();
    f.Open();
    // CreateNew on an object opened three times truncates the file and sets the count to 1, so one
    // Close closes it.
    f.CreateNew();
    EXPECT_EQ(f.OpenCount, 1);
    EXPECT_EQ(f.GetSize(), 0);
    f.Close();
    EXPECT_FALSE(f.Handle.isOpen());
}

TEST(FileQX, PositionsAndSetFileNameCloses) {
    TempDir dir;
    TFileQX f;
    f.SetFileName(dir.write("a", "abcdef"));
    // GetPointer on a closed file raises the SetPointer text, so it goes through SetPointer.
    EXPECT_ERROR_QX(f.GetPointer(), "TFileQX.SetPointer. FileName=" + f.FileName);
    f.Open();
    EXPECT_EQ(f.GetPointer(), 0);
    // Origin 2 counts from the end: offset 0 from the end of the 6-byte file returns the new
    // position 6.
    EXPECT_EQ(f.SetPointer(0, 2), 6);
    EXPECT_EQ(f.GetPointer(), 6);
    EXPECT_ERROR_QX(f.SetPointer(INT32_MAX, 1), "TFileQX.SetPointer. FileName=" + f.FileName);
    EXPECT_ERROR_QX(f.SetPointer(-7, 1), "TFileQX.SetPointer. FileName=" + f.FileName);
    EXPECT_EQ(f.GetPointer(), 6) << "a failed move leaves the position";
    // Changing the name closes the file whatever the count.
    f.SetFileName(dir.file("b"));
    EXPECT_FALSE(f.Handle.isOpen());
    EXPECT_EQ(f.OpenCount, 0);
}

TEST(FileQX, Failures) {
    TempDir dir;
    TFileQX f;
    std::string missing = dir.file("missing");
    f.SetFileName(missing);
    // GetSize opens the file itself, so a missing file raises the Open text and leaves the count
    // at 0.
    EXPECT_ERROR_QX(f.GetSize(), "TFileQX.Open. FileName=" + missing);
    EXPECT_EQ(f.OpenCount, 0);
    f.Write(nullptr, 0);  // a closed file takes an empty write

    f.SetFileName(dir.write("short", "abcdef"));
    f.Open();
    f.SetPointer(2, 0);
    char buf[10];
    // From position 2 only 4 of the 6 bytes remain; the short read raises with the asked byte
    // count and a system error code of 0.
    EXPECT_ERROR_QX(f.Read(buf, 10), "TFileQX.Read. FileName=" + f.FileName + " kolbyte=10 GetLastError=0");
    f.Read(buf, 0);

    std::string folder = dir.file("sub/x");
    TFileQX g;
    g.SetFileName(folder);
    EXPECT_ERROR_QX(g.CreateNew(), "TFileQX.CreateNew. FileName=" + folder);
    EXPECT_ERROR_QX(g.Write("x", 1), "TFileQX.Write. FileName=" + folder + " kolbyte=1");
}

TEST(FileQX, TwoObjectsOnOneFileExcludeEachOther) {
    TempDir dir;
    std::string path = dir.write("a", "abc");
    TFileQX a, b;
    a.SetFileName(path);
    b.SetFileName(path);
    a.Open();
    EXPECT_ERROR_QX(b.Open(), "TFileQX.Open. FileName=" + path);
    EXPECT_EQ(b.OpenCount, 0);

    pid_t pid = fork();
    if (pid == 0) {
        TFileQX c;
        c.SetFileName(path);
        try {
            c.Open();
        } catch (const ErrorQX&) {
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another process opened the file";
    a.Close();
    // Once the holder closes, the other object opens.
    b.Open();
}

TEST(FileQX, AReadOnlyObjectSharesWithEveryoneAndFailuresCarryTheirCause) {
    TempDir dir;
    const std::string path = dir.write("list.txt", "Next=10001");
    TFileQX writer, reader;
    writer.SetFileName(path);
    writer.Open();
    reader.ReadOnly = true;
    reader.SetFileName(path);
    EXPECT_TRUE(reader.ReadOnly) << "kept by SetFileName";
    reader.Open();  // while a writer holds it
    EXPECT_EQ(reader.GetSize(), 10);
    TBufQX buf;
    buf.LoadFromFile(path);  // whole-file loads only read
    EXPECT_EQ(buf.Len, 10);

    struct Case {
        std::string file;
        bool readOnly;
        std::string shown;
    } cases[] = {
        {dir.file("missing"), true,
         "TFileQX.Open. FileName=" + dir.file("missing") + ": no such file or folder"},
        {dir.path(), true, "TFileQX.Open. FileName=" + dir.path() + ": is a folder"},
        {path, false, "TFileQX.Open. FileName=" + path + ": locked by another program"},
    };
    for (const Case& c : cases) {
        TFileQX f;
        f.ReadOnly = c.readOnly;
        f.SetFileName(c.file);
        try {
            f.Open();
            ADD_FAILURE() << c.file;
        } catch (const ErrorQX& e) {
            EXPECT_EQ(e.message(), "TFileQX.Open. FileName=" + c.file)
                << "the message stays the system's own";
            // message() keeps the bare text, while ShownText adds the cause after a colon.
            EXPECT_EQ(ShownText(e), c.shown);
        }
    }
}
