#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Registry.h"
#include "tools/testsupport/TempDir.h"

using namespace platform;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Registry::SetRootFolderForTests(dir.path() + "reg"); }
    void TearDown() override { Registry::SetRootFolderForTests(""); }
    testsupport::TempDir dir;
};

const char* kKey = "Software\\Zentor Inc\\Vidarra Markup\\General";

}  // namespace

TEST_F(RegistryTest, RootFolderComesFromHookOrEnvironment)
{
    EXPECT_EQ(Registry::RootFolder(), dir.path() + "reg/");
    Registry::SetRootFolderForTests("");
    setenv("ZENT_REGISTRY_ROOT", (dir.path() + "env//").c_str(), 1);
    EXPECT_EQ(Registry::RootFolder(), dir.path() + "env/");
}

TEST_F(RegistryTest, TypedValuesRoundTrip)
{
    const std::string awkward = "tab\there\nline\\back \xC3\xA9 %25 \x01";
    const std::vector<uint8_t> bytes = {0, 1, 0xFE, 0xFF, '\n', '\t'};
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/home/u/ZentorData/"));
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "Odd\tName", awkward));
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "", "default value"));
    ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, kKey, "Speed", 0xFFFFFFFFu));
    ASSERT_TRUE(Registry::SetBinary(RegRoot::HKCU, kKey, "Placement", bytes));
    ASSERT_TRUE(Registry::SetBinary(RegRoot::HKCU, kKey, "Empty", {}));

    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, kKey, "VkjDir"), "/home/u/ZentorData/");
    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, kKey, "Odd\tName"), awkward);
    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, kKey, ""), "default value");
    EXPECT_EQ(Registry::GetDword(RegRoot::HKCU, kKey, "Speed"), 0xFFFFFFFFu);
    EXPECT_EQ(Registry::GetBinary(RegRoot::HKCU, kKey, "Placement"), bytes);
    EXPECT_EQ(Registry::GetBinary(RegRoot::HKCU, kKey, "Empty"), std::vector<uint8_t> {});
    EXPECT_EQ(Registry::GetType(RegRoot::HKCU, kKey, "Speed"), RegType::Dword);
    EXPECT_EQ(Registry::GetType(RegRoot::HKCU, kKey, "VkjDir"), RegType::String);
    EXPECT_EQ(Registry::GetType(RegRoot::HKCU, kKey, "Placement"), RegType::Binary);
    EXPECT_EQ(Registry::ValueNames(RegRoot::HKCU, kKey).size(), 6u);
}

TEST_F(RegistryTest, WrongTypesAndMissingKeysGiveNothing)
{
    ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, kKey, "Number", 7));
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "Text", "7"));
    EXPECT_FALSE(Registry::GetString(RegRoot::HKCU, kKey, "Number"));
    EXPECT_FALSE(Registry::GetBinary(RegRoot::HKCU, kKey, "Number"));
    EXPECT_FALSE(Registry::GetDword(RegRoot::HKCU, kKey, "Text"));
    EXPECT_FALSE(Registry::GetString(RegRoot::HKCU, kKey, "Absent"));
    EXPECT_FALSE(Registry::GetString(RegRoot::HKCU, "Software\\Nobody", "Text"));
    EXPECT_FALSE(Registry::GetString(RegRoot::HKLM, kKey, "Text"));  // roots are separate
    EXPECT_EQ(Registry::GetType(RegRoot::HKCU, kKey, "Absent"), RegType::None);
    EXPECT_FALSE(Registry::KeyExists(RegRoot::HKCU, "Software\\Nobody"));
    EXPECT_TRUE(Registry::ValueNames(RegRoot::HKCU, "Software\\Nobody").empty());
    EXPECT_FALSE(Registry::DeleteValue(RegRoot::HKCU, kKey, "Absent"));
    EXPECT_FALSE(Registry::DeleteValue(RegRoot::HKCU, "Software\\Nobody", "Text"));
    // Reading never creates a key.
    EXPECT_FALSE(Registry::KeyExists(RegRoot::HKCU, "Software\\Nobody"));
}

TEST_F(RegistryTest, NamesMatchWithoutCase)
{
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "a"));
    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, "software\\ZENTOR INC\\vidarra markup\\general", "VKJDIR"),
              "a");
    // Writing under another spelling replaces the value, in the same key.
    ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, "SOFTWARE/zentor inc/Vidarra Markup/GENERAL", "vkjdir", 3));
    EXPECT_EQ(Registry::ValueNames(RegRoot::HKCU, kKey).size(), 1u);
    EXPECT_EQ(Registry::GetDword(RegRoot::HKCU, kKey, "VkjDir"), 3u);
    EXPECT_EQ(Registry::SubKeyNames(RegRoot::HKCU, "Software\\Zentor Inc"),
              std::vector<std::string> {"Vidarra Markup"});
    EXPECT_TRUE(Registry::DeleteValue(RegRoot::HKCU, kKey, "VKJDIR"));
    EXPECT_TRUE(Registry::ValueNames(RegRoot::HKCU, kKey).empty());
}

TEST_F(RegistryTest, KeysWithDotsAndPercentAndDeletion)
{
    // File-type keys start with a dot; "%" must not collide with the store's own files.
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCR, ".vkj", "", "zentor.vkj.1"));
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCR, "%values", "", "x"));
    ASSERT_TRUE(
        Registry::SetString(RegRoot::HKCR, "zentor.vkj.1\\shell\\open\\command", "", "\"/opt/x\" \"%1\""));
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, ".VKJ", ""), "zentor.vkj.1");
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, "%values", ""), "x");
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, "zentor.vkj.1\\shell\\open\\command", ""),
              "\"/opt/x\" \"%1\"");
    auto keys = Registry::SubKeyNames(RegRoot::HKCR, "");
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string> {"%values", ".vkj", "zentor.vkj.1"}));

    EXPECT_TRUE(Registry::DeleteKey(RegRoot::HKCR, "zentor.vkj.1"));
    EXPECT_FALSE(Registry::KeyExists(RegRoot::HKCR, "zentor.vkj.1\\shell"));
    EXPECT_FALSE(Registry::DeleteKey(RegRoot::HKCR, ""));  // never a whole root
}

TEST_F(RegistryTest, KeyPathsCannotLeaveTheStore)
{
    EXPECT_FALSE(Registry::SetString(RegRoot::HKCU, "Software\\..\\..\\escape", "v", "x"));
    EXPECT_FALSE(Registry::SetString(RegRoot::HKCU, "../escape", "v", "x"));
    EXPECT_FALSE(Registry::CreateKey(RegRoot::HKCU, "a\\.\\b"));
    EXPECT_FALSE(Registry::GetString(RegRoot::HKCU, "..", "v"));
    EXPECT_EQ(SplitRegistryKey("\\\\A\\\\B//C\\"), (std::vector<std::string> {"A", "B", "C"}));
}

TEST_F(RegistryTest, DamagedValuesFileKeepsGoodLinesAndNeverCrashes)
{
    ASSERT_TRUE(Registry::CreateKey(RegRoot::HKCU, "Damaged"));
    const std::string file = dir.path() + "reg/HKCU/Damaged/%values";
    using namespace std::string_literals;
    ASSERT_TRUE(testsupport::WriteFileBytes(
        file,
        "ZREG1\r\nS\tGood\tyes\r\nD\tBadNumber\t12x\nB\tOddHex\tABC\nS\tBadEscape\ta\\q\n"
        "Q\tUnknown\t1\nS\tTrailing\\\t1\nS\tNoTab\nD\tBig\t99999999999\n\x00\xFF garbage\n"
        "D\tLast\t42"s));
    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, "Damaged", "Good"), "yes");
    EXPECT_EQ(Registry::GetDword(RegRoot::HKCU, "Damaged", "Last"), 42u);
    EXPECT_EQ(Registry::ValueNames(RegRoot::HKCU, "Damaged").size(), 2u);
    // Writing rewrites the file cleanly.
    ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, "Damaged", "New", 1));
    EXPECT_EQ(testsupport::ReadFileBytes(file), "ZREG1\nS\tGood\tyes\nD\tLast\t42\nD\tNew\t1\n");
}

TEST_F(RegistryTest, WritesLeaveNoTemporaryFiles)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, "K", "v" + std::to_string(i), i));
    auto entries = testsupport::ReadFileBytes(dir.path() + "reg/HKCU/K/%values");
    EXPECT_NE(entries.find("D\tv19\t19\n"), std::string::npos);
    int files = 0;
    for (const char* name : {"%values", "%lock"})
        files += access((dir.path() + "reg/HKCU/K/" + name).c_str(), F_OK) == 0;
    EXPECT_EQ(files, 2);
    // Nothing else: no "%values.XXXXXX" left behind.
    std::string listing;
    FILE* p = popen(("ls -A '" + dir.path() + "reg/HKCU/K'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        listing += buf;
    pclose(p);
    EXPECT_EQ(listing, "%lock\n%values\n");
}

TEST_F(RegistryTest, TwoProcessesWritingTheSameKeyLoseNothing)
{
    constexpr int kPerProcess = 150;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < kPerProcess; ++i)
                ok =
                    Registry::SetDword(RegRoot::HKCU, kKey, "p" + std::to_string(c) + "_" + std::to_string(i),
                                       static_cast<uint32_t>(i)) &&
                    ok;
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Registry::ValueNames(RegRoot::HKCU, kKey).size(), 2u * kPerProcess);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kPerProcess; ++i)
            ASSERT_EQ(
                Registry::GetDword(RegRoot::HKCU, kKey, "p" + std::to_string(c) + "_" + std::to_string(i)),
                static_cast<uint32_t>(i));
}

TEST_F(RegistryTest, ReadersNeverSeeAHalfWrittenKey)
{
    const std::string a(20000, 'a'), b(20000, 'b');
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "Big", a));
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        bool ok = true;
        for (int i = 0; i < 200; ++i)
            ok = Registry::SetString(RegRoot::HKCU, kKey, "Big", i % 2 ? a : b) && ok;
        _exit(ok ? 0 : 1);
    }
    int reads = 0, torn = 0;
    for (;;) {
        auto value = Registry::GetString(RegRoot::HKCU, kKey, "Big");
        ++reads;
        if (!value || (*value != a && *value != b))
            ++torn;
        int status = 0;
        if (waitpid(writer, &status, WNOHANG) == writer) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
    }
    EXPECT_GT(reads, 1);
    EXPECT_EQ(torn, 0);
}

// A values file that is a FIFO nobody writes to, or a link to an endless device, reads as a key
// that cannot be read, at once; a write refuses to replace it.
TEST_F(RegistryTest, ValuesFileThatIsNoRegularFileNeitherBlocksNorIsReplaced)
{
    ASSERT_TRUE(Registry::CreateKey(RegRoot::HKCU, "Fifo"));
    ASSERT_TRUE(Registry::CreateKey(RegRoot::HKCU, "Zero"));
    const std::string fifo = dir.path() + "reg/HKCU/Fifo/%values";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir.path() + "reg/HKCU/Zero/%values").c_str()), 0);
    for (const char* key : {"Fifo", "Zero"}) {
        SCOPED_TRACE(key);
        auto read = std::async(std::launch::async,
                               [&] { return Registry::GetString(RegRoot::HKCU, key, "Name"); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "the read blocked";
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_FALSE(read.get());
        EXPECT_FALSE(Registry::SetDword(RegRoot::HKCU, key, "Name", 1));
    }
    struct stat st { };
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The store shows nothing itself, but it keeps for the program the values files it could not
// read whole: each once, with its reason, and whether a write will replace it.
TEST_F(RegistryTest, ValuesFilesThatCannotBeReadWholeAreKeptForTheProgramToTell)
{
    (void)Registry::TakeUnreadableFiles();  // what earlier tests left
    using namespace std::string_literals;
    const struct {
        const char* key;
        std::string bytes;  // empty: a FIFO
        const char* reason;
        bool regular;
    } cases[] = {
        {"Random", "\x8f\x01\xfe\x00Zq\x17\n\x93"s, "it is not a values file of the key store", true},
        {"SomeLines", "ZREG1\nS\tGood\tyes\nQ\tbad\nD\tNum\tx\n", "2 of its lines are no values", true},
        {"OneLine", "ZREG1\nS\tGood\tyes\n\nS\tBad\\q\tx\n", "one of its lines is no value", true},
        {"Fifo", "", "it is not a regular file", false},
        {"Fine", "ZREG1\nS\tGood\tyes\n", nullptr, true},
        {"Empty", "\n", nullptr, true},
    };
    std::vector<UnreadableValuesFile> expected;
    for (const auto& c : cases) {
        ASSERT_TRUE(Registry::CreateKey(RegRoot::HKCU, c.key));
        const std::string file = dir.path() + "reg/HKCU/" + c.key + "/%values";
        if (c.bytes.empty())
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            ASSERT_TRUE(testsupport::WriteFileBytes(file, c.bytes));
        (void)Registry::GetString(RegRoot::HKCU, c.key, "Good");
        (void)Registry::GetString(RegRoot::HKCU, c.key, "Good");  // read twice, kept once
        if (c.reason)
            expected.push_back({file, c.reason, c.regular});
    }
    const std::vector<UnreadableValuesFile> got = Registry::TakeUnreadableFiles();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].path, expected[i].path);
        EXPECT_EQ(got[i].reason, expected[i].reason);
        EXPECT_EQ(got[i].regularFile, expected[i].regularFile) << got[i].path;
    }
    // Once in the process's life: read again, nothing new.
    (void)Registry::GetString(RegRoot::HKCU, "Random", "Good");
    EXPECT_TRUE(Registry::TakeUnreadableFiles().empty());
    // A regular one is replaced by the next write of its key; the FIFO stays.
    ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, "Random", "New", 1));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.path() + "reg/HKCU/Random/%values"), "ZREG1\nD\tNew\t1\n");
    EXPECT_FALSE(Registry::SetDword(RegRoot::HKCU, "Fifo", "New", 1));
}

// A regular values file far larger than any key's holds nothing of the key's, like one of
// random bytes: it is kept for the program to tell as replaced by the next write, and the next
// write does replace it, so it is not met again.
TEST_F(RegistryTest, AValuesFileTooLargeForAKeyIsReplacedByTheNextWrite)
{
    (void)Registry::TakeUnreadableFiles();  // what earlier tests left
    const struct {
        const char* key;
        off_t size;
    } cases[] = {
        {"JustTooLarge", off_t {64} * 1024 * 1024 + 1},
        {"ThreeGigabytes", off_t {3} << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, c.key, "Old", "kept?"));
        const std::string file = dir.path() + "reg/HKCU/" + c.key + "/%values";
        ASSERT_EQ(::truncate(file.c_str(), c.size), 0);  // sparse: nothing is written
        EXPECT_EQ(Registry::GetString(RegRoot::HKCU, c.key, "Old"), std::nullopt);
        const std::vector<UnreadableValuesFile> told = Registry::TakeUnreadableFiles();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].path, file);
        EXPECT_EQ(told[0].reason, "it is larger than 67108864 bytes");
        EXPECT_TRUE(told[0].regularFile);

        ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, c.key, "New", "yes"));
        struct stat st { };
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        ASSERT_EQ(st.st_size, 16);
        EXPECT_EQ(testsupport::ReadFileBytes(file), "ZREG1\nS\tNew\tyes\n");
        EXPECT_EQ(Registry::GetString(RegRoot::HKCU, c.key, "New"), std::optional<std::string>("yes"));
        EXPECT_EQ(Registry::ValueNames(RegRoot::HKCU, c.key), std::vector<std::string> {"New"});
        EXPECT_TRUE(Registry::TakeUnreadableFiles().empty());
    }
}

// A values file the user has no right to read may still hold the lab's values (a chmod brings
// them back): it is told as left as it is and never written over. Run as another user in a
// child, since root reads every file.
TEST_F(RegistryTest, AValuesFileThatMayNotBeReadIsLeftAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the store to another user";
    constexpr uid_t kNobody = 65534;
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/lab/data/"));
    const std::string file = dir.path() + "reg/HKCU/Software/Zentor Inc/Vidarra Markup/General/%values";
    const std::string before = testsupport::ReadFileBytes(file);
    ASSERT_EQ(std::system(("chown -R 65534 '" + dir.path() + "reg'").c_str()), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    (void)Registry::TakeUnreadableFiles();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes name the first check that failed.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(10);
        if (Registry::GetString(RegRoot::HKCU, kKey, "VkjDir"))
            ::_exit(11);
        const std::vector<UnreadableValuesFile> told = Registry::TakeUnreadableFiles();
        if (told.size() != 1 || told[0].path != file || told[0].regularFile)
            ::_exit(12);
        if (Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/lab/other/"))
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(file), before);
    struct stat st { };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
}

// A folder at a key's lock file stops every write of that key: the values stay as they were,
// and the store keeps the file with its reason for the program to tell, once.
TEST_F(RegistryTest, ALockFileThatCannotBeOpenedIsKeptForTheProgramToTell)
{
    (void)Registry::TakeUnwritableFiles();
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/lab/old/"));
    const std::string lock = dir.path() + "reg/HKCU/Software/Zentor Inc/Vidarra Markup/General/%lock";
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    EXPECT_TRUE(Registry::TakeUnwritableFiles().empty()) << "reads need no lock";

    EXPECT_FALSE(Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/lab/new/"));
    const std::vector<UnwritableKeyFile> told = Registry::TakeUnwritableFiles();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].path, lock);
    EXPECT_EQ(told[0].reason, "it is a folder");
    EXPECT_FALSE(Registry::DeleteValue(RegRoot::HKCU, kKey, "VkjDir"));
    EXPECT_TRUE(Registry::TakeUnwritableFiles().empty()) << "kept once";
    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, kKey, "VkjDir"), std::optional<std::string>("/lab/old/"));
}

// A lock file that is a link belongs to whoever made the link: it is never followed, so a
// dangling link's target is not made and an existing one is not opened; the key is not written
// and the store keeps the file with its reason, once.
TEST_F(RegistryTest, ALockFileThatIsALinkIsNeverFollowed)
{
    const std::string labFile = dir.path() + "lab-file";
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        // A key each: a file is told once in a process's life.
        const std::string key =
            std::string("Software\\Zentor Inc\\Vidarra Markup\\") + (dangling ? "A" : "B");
        const std::string lock =
            dir.path() + "reg/HKCU/Software/Zentor Inc/Vidarra Markup/" + (dangling ? "A" : "B") + "/%lock";
        (void)Registry::TakeUnwritableFiles();
        ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, key, "VkjDir", "/lab/old/"));
        ASSERT_EQ(::unlink(lock.c_str()), 0);
        ::unlink(labFile.c_str());
        if (!dangling) {
            const int fd = ::open(labFile.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0640);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "lab", 3), 3);
            ::close(fd);
        }
        struct stat before { };
        const bool existed = ::stat(labFile.c_str(), &before) == 0;
        ASSERT_EQ(existed, !dangling);
        ASSERT_EQ(::symlink(labFile.c_str(), lock.c_str()), 0);

        EXPECT_FALSE(Registry::SetString(RegRoot::HKCU, key, "VkjDir", "/lab/new/"));
        EXPECT_FALSE(Registry::DeleteValue(RegRoot::HKCU, key, "VkjDir"));
        const std::vector<UnwritableKeyFile> told = Registry::TakeUnwritableFiles();
        ASSERT_EQ(told.size(), 1u) << "told once";
        EXPECT_EQ(told[0].path, lock);
        EXPECT_EQ(told[0].reason, "it is a symbolic link");
        EXPECT_EQ(Registry::GetString(RegRoot::HKCU, key, "VkjDir"), std::optional<std::string>("/lab/old/"));
        struct stat after { };
        if (dangling) {
            EXPECT_NE(::lstat(labFile.c_str(), &after), 0) << "the link's target was made";
        } else {
            ASSERT_EQ(::stat(labFile.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, 3);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        ASSERT_EQ(::lstat(lock.c_str(), &after), 0);
        EXPECT_TRUE(S_ISLNK(after.st_mode));
    }
}

// A values file that is a link belongs to whoever made the link: whatever it points to (a lab's
// large video, a small file, nothing), a write of the key never goes through it nor replaces it,
// and the store keeps it for the program to tell as left as it is.
TEST_F(RegistryTest, AValuesFileThatIsALinkIsNeverWrittenThroughNorReplaced)
{
    (void)Registry::TakeUnreadableFiles();  // what earlier tests left
    const std::string lab = dir.path() + "lab/";
    ASSERT_EQ(::mkdir(lab.c_str(), 0700), 0);
    using namespace std::string_literals;
    const std::string head = "RIFF\x10\x00\x00\x00"
                             "AVI LIST"s;
    const struct {
        const char* key;
        off_t size;  // of the target; -1: no target
    } cases[] = {
        {"LinkToLarge", off_t {100} * 1024 * 1024},
        {"LinkToSmall", 0},
        {"LinkToValues", 0},
        {"Dangling", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string target = lab + c.key + ".dat";
        const std::string bytes = std::string(c.key) == "LinkToValues" ? "ZREG1\nS\tVkjDir\t/lab/data/\n" : head;
        if (c.size >= 0) {
            ASSERT_TRUE(testsupport::WriteFileBytes(target, bytes));
            if (c.size > 0) {
                ASSERT_EQ(::truncate(target.c_str(), c.size), 0);  // sparse: nothing is written
            }
        }
        struct stat before { };
        const bool hadTarget = ::stat(target.c_str(), &before) == 0;
        ASSERT_EQ(hadTarget, c.size >= 0);

        ASSERT_TRUE(Registry::CreateKey(RegRoot::HKCU, c.key));
        const std::string file = dir.path() + "reg/HKCU/" + c.key + "/%values";
        ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);

        EXPECT_FALSE(Registry::SetString(RegRoot::HKCU, c.key, "VkjDir", "/lab/new/"));
        EXPECT_FALSE(Registry::SetDword(RegRoot::HKCU, c.key, "Speed", 2));
        EXPECT_FALSE(Registry::DeleteValue(RegRoot::HKCU, c.key, "VkjDir"));

        // The target is as it was, or still not there.
        struct stat after { };
        ASSERT_EQ(::stat(target.c_str(), &after) == 0, hadTarget);
        if (hadTarget) {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            std::string got(bytes.size(), '\0');
            const int fd = ::open(target.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::read(fd, got.data(), got.size()), static_cast<ssize_t>(got.size()));
            ::close(fd);
            EXPECT_EQ(got, bytes);
        }
        // The link itself stays, pointing where it did; nothing was left beside it.
        char link[4096] = {};
        ASSERT_EQ(::readlink(file.c_str(), link, sizeof link - 1), static_cast<ssize_t>(target.size()));
        EXPECT_EQ(std::string(link), target);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path() + "reg/HKCU/" + c.key))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string> {"%lock", "%values"}));

        const std::vector<UnreadableValuesFile> told = Registry::TakeUnreadableFiles();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].path, file);
        EXPECT_EQ(told[0].reason, "it is a symbolic link");
        EXPECT_FALSE(told[0].regularFile) << "told as left as it is";
    }
}

// A write that the disk refuses (full, or past the file-size limit) leaves the values file
// whole, and the store keeps that file with the system's reason for the program to tell, once.
// The limit is set in a child, with SIGXFSZ ignored as the programs do.
TEST_F(RegistryTest, AValuesFileThatCannotBeWrittenIsKeptForTheProgramToTell)
{
    (void)Registry::TakeUnwritableFiles();
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/lab/old/"));
    const std::string folder = dir.path() + "reg/HKCU/Software/Zentor Inc/Vidarra Markup/General/";
    const std::string before = testsupport::ReadFileBytes(folder + "%values");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes name the first check that failed.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {8, 8};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        if (Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/lab/new/"))
            ::_exit(11);
        const std::vector<UnwritableKeyFile> told = Registry::TakeUnwritableFiles();
        if (told.size() != 1)
            ::_exit(12);
        if (told[0].path != folder + "%values")
            ::_exit(13);
        if (told[0].reason != std::strerror(EFBIG))
            ::_exit(14);
        if (Registry::SetDword(RegRoot::HKCU, kKey, "Speed", 1) || !Registry::TakeUnwritableFiles().empty())
            ::_exit(15);  // failed again, told once
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "%values"), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"%lock", "%values"})) << "no leftovers";
}

// A store in a folder the program may not write: a new key that cannot be made and a key whose
// values file cannot be replaced are each kept with the folder or file and the system's reason.
// Run as another user in a child when root, since root writes every folder.
TEST_F(RegistryTest, KeysInAReadOnlyFolderAreKeptForTheProgramToTell)
{
    constexpr uid_t kNobody = 65534;
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/lab/old/"));
    const std::string folder = dir.path() + "reg/HKCU/Software/Zentor Inc/Vidarra Markup/General";
    const std::string before = testsupport::ReadFileBytes(folder + "/%values");
    if (::geteuid() == 0) {
        ASSERT_EQ(std::system(("chown -R 65534 '" + dir.path() + "reg'").c_str()), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    ASSERT_EQ(::chmod((dir.path() + "reg/HKCU/Software/Zentor Inc").c_str(), 0500), 0);
    (void)Registry::TakeUnwritableFiles();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes name the first check that failed.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(10);
        if (Registry::SetString(RegRoot::HKCU, kKey, "VkjDir", "/lab/new/"))
            ::_exit(11);
        if (Registry::SetString(RegRoot::HKCU, "Software\\Zentor Inc\\Vistrel\\General", "Fade", "1"))
            ::_exit(12);
        const std::vector<UnwritableKeyFile> told = Registry::TakeUnwritableFiles();
        if (told.size() != 2)
            ::_exit(13);
        if (told[0].path != folder + "/%values" || told[0].reason != std::strerror(EACCES))
            ::_exit(14);
        if (told[1].path != dir.path() + "reg/HKCU/Software/Zentor Inc/Vistrel" ||
            told[1].reason != std::strerror(EACCES))
            ::_exit(15);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod((dir.path() + "reg/HKCU/Software/Zentor Inc").c_str(), 0700), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "/%values"), before);
}
