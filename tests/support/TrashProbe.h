#pragma once
// What went into the desktop's trash during a test, read the way each system keeps it: on POSIX the
// freedesktop trash in the test's own data folder; under Wine the host's freedesktop trash of
// $XDG_DATA_HOME, which Wine's Recycle Bin stands for and which the whole test run shares (only
// files that arrived after the probe was made count). On Windows itself the Recycle Bin is not
// read: there Holds answers true and only the file's leaving its place is checked by the tests.
#include <set>
#include <string>

class TrashProbe {
public:
    // dataFolder: the user's data folder the program's trash uses on POSIX.
    explicit TrashProbe(std::string dataFolder);

    // Whether a file of this name holding these bytes came into the trash (under Wine with the
    // number Wine adds to a name already there).
    bool Holds(const std::string& name, const std::string& bytes) const;

    // Whether this system's trash is the freedesktop one of the data folder, whose records a test
    // may read and break on purpose.
    static bool Freedesktop();

    // The folder the trashed files land in; "" on Windows itself.
    const std::string& Files() const { return files_; }

private:
    std::string files_;
    std::set<std::string> before_;
};
