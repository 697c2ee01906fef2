/*
 * Tests HiveStore, which holds one hive as a tree of RegNode loaded from a .reg file and changes
 * it through Modify. The callback given to Modify edits the root, sets changed, and returns a
 * WinError. The fixture writes a small HKLM file in a fresh temporary directory. Each test reads
 * trees with Read and compares them as text through WriteTree, reparsing the file with BuildTree
 * where needed.
 */
#include "platform/machine/registry_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/machine/host_io.h"

namespace zeph::platform {
namespace {

using namespace std::string_literals;

// Splits a backslash path into its components with SplitKeyPath, in the form that Find and
// FindOrCreate take.
std::vector<std::u16string> Path(std::u16string_view text) {
    std::vector<std::u16string> parts;
    SplitKeyPath(text, parts);
    return parts;
}

class HiveStoreTest : public ::testing::Test {
  protected:
    HiveStoreTest() {
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/zeph-store-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        m_path = m_dir + "/HKLM.reg";
        // SOFTWARE\A\Deep has no section of its own, yet later steps find and erase it as a child
        // of A, so the loaded tree holds it as a node.
        ReplaceHostFile(
            m_path,
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"one\"=\"1\"\n\"two\"=dword:00000002\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\Deep\\Er]\n\"x\"=hex:01,02\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\n\"b\"=\"b\"\n\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\C]\n\"c\"=\"c\"\n");
    }
    // The error_code overload keeps remove_all from throwing inside a destructor.
    ~HiveStoreTest() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string m_dir;
    std::string m_path;
};

// Writes format only the keys they change and keep the text of the others;
// the file must still be exactly what a full rewrite gives, and a tree read
// before a write must not change under its reader.
TEST_F(HiveStoreTest, WritesKeepUnchangedKeysAndOlderTrees) {
    // A label shown through SCOPED_TRACE, plus an edit applied to the store's root.
    struct Step {
        const char* what;
        std::function<void(RegNode&)> change;
    };
    // The steps run in order against one file, so each starts from the previous result. For
    // example, the subtree delete removes Deep after the first step changed x beneath it.
    const Step steps[] = {
        {"set a value deep down",
         [](RegNode& root) {
             // The s suffix keeps the embedded NULs; a plain char pointer literal would end at the
             // first zero byte.
             root.Find(Path(u"SOFTWARE\\A\\Deep\\Er"))
                 ->SetValue(u"x", RegType::Sz, "n\0e\0w\0\0\0"s);
         }},
        {"add a value to a sibling",
         [](RegNode& root) {
             root.Find(Path(u"SOFTWARE\\B"))->SetValue(u"more", RegType::Binary, "\x7f");
         }},
        {"remove a value",
         [](RegNode& root) {
             // Erases A's first value, "one", leaving only "two".
             root.Find(Path(u"SOFTWARE\\A"))
                 ->values.erase(root.Find(Path(u"SOFTWARE\\A"))->values.begin());
         }},
        {"create keys",
         [](RegNode& root) {
             bool created = false;
             // FindOrCreate makes both New and Key; the created flag is not checked here.
             root.FindOrCreate(Path(u"SOFTWARE\\A\\New\\Key"), created)
                 ->SetValue(u"", RegType::Dword, "\1\0\0\0"s);
         }},
        {"delete a subtree",
         [](RegNode& root) { root.Find(Path(u"SOFTWARE\\A"))->children.erase(u"Deep"); }},
        {"a value on the hive itself",
         [](RegNode& root) { root.SetValue(u"top", RegType::Sz, "t\0\0\0"s); }},
        {"empty a key",
         [](RegNode& root) {
             RegNode* b = root.Find(Path(u"SOFTWARE\\B"));
             b->values.clear();
         }},
    };
    HiveStore store(Hive::LocalMachine, m_path);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::shared_ptr<const RegNode> before;
        ASSERT_EQ(store.Read(before), WinError::Success);
        // The tree taken before the change is captured as text for the check below.
        const std::string beforeText = WriteTree(Hive::LocalMachine, *before);

        // Setting changed to true asks the store to write the edited tree back to the file.
        ASSERT_EQ(store.Modify([&](RegNode& root, bool& changed) {
            step.change(root);
            changed = true;
            return WinError::Success;
        }),
                  WinError::Success);

        // A tree obtained from Read before Modify must not reflect the edit, so Modify cannot
        // change the tree a reader already holds.
        EXPECT_EQ(WriteTree(Hive::LocalMachine, *before), beforeText);
        std::string file;
        ASSERT_EQ(ReadHostFile(m_path, file), 0);
        RegNode parsed;
        int line = 0;
        std::string message;
        ASSERT_TRUE(BuildTree(file, Hive::LocalMachine, parsed, line, message)) << message;
        // The file must equal a full rewrite of its own parse, even though untouched keys keep
        // their earlier text.
        EXPECT_EQ(file, WriteTree(Hive::LocalMachine, parsed));
        std::shared_ptr<const RegNode> after;
        ASSERT_EQ(store.Read(after), WinError::Success);
        // The tree the store now serves must match the file it wrote.
        EXPECT_EQ(file, WriteTree(Hive::LocalMachine, *after));
        EXPECT_NE(file, beforeText);
    }
}

// A change that fails leaves the store's tree as it was.
TEST_F(HiveStoreTest, FailedChangeLeavesTheTree) {
    HiveStore store(Hive::LocalMachine, m_path);
    std::string original;
    ASSERT_EQ(ReadHostFile(m_path, original), 0);
    // The callback clears both of A's values and then returns AccessDenied, which Modify passes
    // back to the caller.
    EXPECT_EQ(store.Modify([](RegNode& root, bool& changed) {
        root.Find(Path(u"SOFTWARE\\A"))->values.clear();
        changed = true;
        return WinError::AccessDenied;
    }),
              WinError::AccessDenied);
    std::shared_ptr<const RegNode> tree;
    ASSERT_EQ(store.Read(tree), WinError::Success);
    ASSERT_NE(tree->Find(Path(u"SOFTWARE\\A")), nullptr);
    // A still holds the two values it was loaded with, and the file below is byte-for-byte the
    // original.
    EXPECT_EQ(tree->Find(Path(u"SOFTWARE\\A"))->values.size(), 2u);
    std::string file;
    ASSERT_EQ(ReadHostFile(m_path, file), 0);
    EXPECT_EQ(file, original);
}

}  // namespace
}  // namespace zeph::platform
