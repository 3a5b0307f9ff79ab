// The data folder: the program's folder where it can be written and is no
// installed copy's, else the user's configuration folder, or the one the
// command line names.

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/temp_dir.h"
#include "common/other_user.h"
#include "data_folder.h"
#include "user_folders.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct TChoiceCase {
    const char* what;
    // Prepares the folders under `root`.
    void (*prepare)(const fs::path& root);
    const char* named;     // --data-dir under root; nullptr: none
    const char* expected;  // the folder chosen, under root
    const char* problem;   // a part of the refusal; empty: accepted
};

void MakeProgramFolder(const fs::path& root) { fs::create_directories(root / "copy"); }
void MakeInstalled(const fs::path& root) {
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/lib/dbserver");
}
void MakeNamed(const fs::path& root) {
    MakeProgramFolder(root);
    fs::create_directories(root / "robot");
}
void MakeOpenConfig(const fs::path& root) {
    MakeInstalled(root);
    fs::create_directories(root / "config/dbserver");
    chmod((root / "config/dbserver").c_str(), 0777);
}
void MakeFileAsConfig(const fs::path& root) {
    MakeInstalled(root);
    fs::create_directories(root / "config");
    WriteFile(root / "config/dbserver", "");
}
void MakeFileAsNamed(const fs::path& root) {
    MakeProgramFolder(root);
    WriteFile(root / "robot", "");
}

TEST(DataFolder, ChoosesTheFolderOrSaysWhyNot) {
    const TChoiceCase cases[] = {
        {"a program folder that can be written", MakeProgramFolder, nullptr, "copy", ""},
        {"an installed copy, even when it can be written", MakeInstalled, nullptr, "config/dbserver", ""},
        {"--data-dir over a program folder that can be written", MakeNamed, "robot", "robot", ""},
        {"--data-dir of a missing folder", MakeProgramFolder, "robot", "robot", "No such file or directory"},
        {"--data-dir of a file", MakeFileAsNamed, "robot", "robot", "is not a folder"},
        {"a configuration folder all can write", MakeOpenConfig, nullptr, "config/dbserver",
         "can be written by other users (mode 0777)"},
        {"a file where the folder should be", MakeFileAsConfig, nullptr, "config/dbserver", "is not a folder"},
    };
    for (const TChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TTempDir root;
        c.prepare(root.Path());
        const fs::path program = fs::exists(root / "usr/bin") ? root / "usr/bin" : root / "copy";
        const platform::TDataFolderChoice choice =
            platform::DataFolder(c.named ? root / c.named : fs::path(), {program, root / "config"});
        EXPECT_EQ(choice.folder, root / c.expected);
        if (*c.problem == '\0') {
            EXPECT_EQ(choice.problem, "");
        } else {
            EXPECT_THAT(choice.problem, HasSubstr(c.problem));
            EXPECT_THAT(choice.problem, HasSubstr((root / c.expected).string()));
        }
    }
}

TEST(DataFolder, TheConfigurationFolderIsMadeForTheUserAlone) {
    const TTempDir root;
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/lib/dbserver");
    // A new user may not even have the configuration folder yet.
    const fs::path config = root / "home/.config";
    fs::create_directories(root / "home");
    const mode_t umaskWas = umask(0);
    const platform::TDataFolderChoice choice = platform::DataFolder({}, {root / "usr/bin", config});
    umask(umaskWas);
    EXPECT_EQ(choice.problem, "");
    EXPECT_EQ(choice.folder, config / "dbserver");
    EXPECT_EQ(ModeOf(config), 0700u);
    EXPECT_EQ(ModeOf(config / "dbserver"), 0700u);
}

TEST(DataFolder, ARelativeDataDirIsTakenFromTheCurrentFolder) {
    const TTempDir root;
    fs::create_directories(root / "robot");
    const fs::path was = fs::current_path();
    fs::current_path(root.Path());
    const platform::TDataFolderChoice choice = platform::DataFolder("robot", {root / "nowhere", root / "config"});
    fs::current_path(was);
    EXPECT_EQ(choice.problem, "");
    EXPECT_EQ(choice.folder, root / "robot");
}

// Root can write every folder; a user who cannot write the program's folder
// (another user's copy, a read-only prefix) gets the configuration folder.
TEST(DataFolder, AProgramFolderTheUserCannotWriteSendsItToTheConfigurationFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const TTempDir root;
    ASSERT_EQ(chmod(root.Path().c_str(), 0755), 0);
    fs::create_directories(root / "copy");
    fs::create_directories(root / "home");
    ASSERT_EQ(chown((root / "home").c_str(), kNobody, kNobody), 0);
    const int code = AsOtherUser([&] {
        const platform::TDataFolderChoice choice = platform::DataFolder({}, {root / "copy", root / "home/.config"});
        if (!choice.problem.empty()) return 1;
        return choice.folder == root / "home/.config/dbserver" ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    // A configuration folder another user made is refused.
    const platform::TDataFolderChoice choice = platform::DataFolder({}, {root / "nowhere", root / "home/.config"});
    EXPECT_THAT(choice.problem, HasSubstr("belongs to another user (uid 65534)"));
}

// What another user may have made on the way to a data folder: a folder of
// their own (they can put a link or a folder of their choice under any name
// in it, before the run or during it), or a folder every user may write.
struct TPathCase {
    const char* what;
    void (*prepare)(const fs::path& root);
    const char* named;     // --data-dir under root; nullptr: the program's folder root/prog/bin
    const char* expected;  // the folder chosen, under root
    const char* problem;   // a part of the refusal, with root/ before a path; empty: accepted
};

void OwnedByNobody(const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0); }
void MakeRobot(const fs::path& root) { fs::create_directories(root / "robot"); }
void MakeLinkInAnotherUsersFolder(const fs::path& root) {
    MakeRobot(root);
    fs::create_directories(root / "mal");
    fs::create_directory_symlink(root / "robot", root / "mal/link");
    OwnedByNobody(root / "mal");
    OwnedByNobody(root / "mal/link");
}
void MakeFolderInAnotherUsersFolder(const fs::path& root) {
    fs::create_directories(root / "mal/robot");
    OwnedByNobody(root / "mal");
}
void MakeOwnLink(const fs::path& root) {
    MakeRobot(root);
    fs::create_directory_symlink("robot", root / "link");
}
void MakeLinkThroughAnotherUsersFolder(const fs::path& root) {
    MakeFolderInAnotherUsersFolder(root);
    fs::create_directory_symlink(root / "mal/robot", root / "link");
}
void MakeProgramInOpenFolder(const fs::path& root) {
    fs::create_directories(root / "prog/bin");
    chmod((root / "prog").c_str(), 0777);
}
void MakeProgramInAnotherUsersFolder(const fs::path& root) {
    fs::create_directories(root / "prog/bin");
    OwnedByNobody(root / "prog");
}
void MakeProgram(const fs::path& root) { fs::create_directories(root / "prog/bin"); }
void MakeSticky(const fs::path& root) {
    fs::create_directories(root / "tmp/mine/robot");
    fs::create_directories(root / "tmp/theirs/robot");
    chmod((root / "tmp").c_str(), 01777);
    OwnedByNobody(root / "tmp/theirs");
    fs::create_directory_symlink(root / "tmp/mine/robot", root / "tmp/their-link");
    OwnedByNobody(root / "tmp/their-link");
}

TEST(DataFolder, EveryFolderOnThePathIsJudgedAndTheRealFolderIsKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folders";
    const char* nobodys = "belongs to another user (uid 65534)";
    const TPathCase cases[] = {
        {"a link in another user's folder", MakeLinkInAnotherUsersFolder, "mal/link", "mal/link",
         "folder root/mal on its path belongs to another user (uid 65534)"},
        {"a folder in another user's folder", MakeFolderInAnotherUsersFolder, "mal/robot", "mal/robot", nobodys},
        {"a link of this user's through another user's folder", MakeLinkThroughAnotherUsersFolder, "link", "link",
         "folder root/mal on its path belongs"},
        {"a link of this user's: its real folder", MakeOwnLink, "link", "robot", ""},
        {"a program folder whose parent all may write", MakeProgramInOpenFolder, nullptr, "prog/bin",
         "folder root/prog on its path can be written by other users (mode 0777)"},
        {"a program folder whose parent is another user's", MakeProgramInAnotherUsersFolder, nullptr, "prog/bin",
         nobodys},
        {"a program folder in folders of this user's", MakeProgram, nullptr, "prog/bin", ""},
        {"a sticky folder passed to a folder of this user's", MakeSticky, "tmp/mine/robot", "tmp/mine/robot", ""},
        {"a sticky folder passed to another user's folder", MakeSticky, "tmp/theirs/robot", "tmp/theirs/robot",
         "folder root/tmp on its path can be written by other users (mode 1777), and root/tmp/theirs in it belongs "
         "to another user (uid 65534)"},
        {"a sticky folder passed to another user's link", MakeSticky, "tmp/their-link", "tmp/their-link",
         "and root/tmp/their-link in it belongs to another user"},
    };
    for (const TPathCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TTempDir root;
        ASSERT_EQ(chmod(root.Path().c_str(), 0755), 0);
        c.prepare(root.Path());
        const platform::TDataFolderChoice choice =
            platform::DataFolder(c.named ? root / c.named : fs::path(), {root / "prog/bin", root / "config"});
        EXPECT_EQ(choice.folder, root / c.expected);
        if (*c.problem == '\0') {
            EXPECT_EQ(choice.problem, "");
        } else {
            std::string problem = c.problem;
            for (std::size_t at = problem.find("root/"); at != std::string::npos; at = problem.find("root/", at + 1))
                problem.replace(at, 4, root.Path().string());
            EXPECT_THAT(choice.problem, HasSubstr(problem));
        }
    }
}

TEST(DataFolder, TheConfigurationFolderFollowsXdgConfigHomeElseHome) {
    const TTempDir root;
    const std::string xdg = (root / "xdg").string();
    struct TCase {
        const char* xdg;  // nullptr: unset
        fs::path expected;
    };
    const TCase cases[] = {
        {xdg.c_str(), root / "xdg"},
        {nullptr, root / "home/.config"},
        // Relative values are not XDG's: the home folder's stands.
        {"relative", root / "home/.config"},
    };
    const char* home = getenv("HOME");
    const std::string homeWas = home != nullptr ? home : "";
    setenv("HOME", (root / "home").c_str(), 1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.xdg != nullptr ? c.xdg : "unset");
        if (c.xdg != nullptr) {
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(platform::ThisProgramsPlaces().userConfigFolder, c.expected);
    }
    setenv("HOME", homeWas.c_str(), 1);
}

}  // namespace
