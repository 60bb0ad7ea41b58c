// The loader: descriptor checks, and a private module state per load.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

#include <fstream>

#include "host/core/host.h"

namespace {

// Builds the path of a test fixture from the FIXTURE_DIR macro: for example, "good" becomes
// FIXTURE_DIR + "/host_fixture_good.so".
std::string fixturePath(const std::string &variant)
{
    return std::string(FIXTURE_DIR) + "/host_fixture_" + variant + ".so";
}

TEST(Loader, RefusesFaultyDescriptors)
{
    // Each case names a fixture variant and says whether loading it should succeed; of these cases
    // only "good" loads.
    struct Case {
        const char *variant;
        bool loads;
    } cases[] = {
        {"good", true}, {"bad_synch", false}, {"bad_version", false}, {"win_machine", false}, {"null_token", false},
    };
    for (const Case &c : cases) {
        std::string error;
        std::unique_ptr<vhost::Module> m = vhost::Module::load(fixturePath(c.variant), &error);
        EXPECT_EQ(m != nullptr, c.loads) << c.variant << ": " << error;
        // A module that loads has no servers to list, while a refused load must explain itself
        // through the error string.
        if (m)
            EXPECT_TRUE(m->servers().empty());
        else
            EXPECT_FALSE(error.empty()) << c.variant;
    }
}

TEST(Loader, RefusesMissingAndForeignFiles)
{
    std::string error;
    EXPECT_EQ(vhost::Module::load("/nonexistent/varnock.so", &error), nullptr);
    EXPECT_FALSE(error.empty());

    // A plain text file with a module-like name must be refused with a message, not loaded.
    std::string text = (std::filesystem::temp_directory_path() / "varnock-not-a-module.so").string();
    std::ofstream(text) << "not a module";
    // Cleared so that the next check sees only the second load's message.
    error.clear();
    EXPECT_EQ(vhost::Module::load(text, &error), nullptr);
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(text);
}

TEST(Loader, EveryLoadHasItsOwnModuleState)
{
    std::string error;
    std::unique_ptr<vhost::Module> a = vhost::Module::load(vhost::Module::defaultPath(), &error);
    ASSERT_TRUE(a) << error;
    std::unique_ptr<vhost::Module> b = vhost::Module::load(vhost::Module::defaultPath(), &error);
    ASSERT_TRUE(b) << error;
    // Distinct copies give distinct static data.
    EXPECT_NE(a->descriptor(), b->descriptor());
    EXPECT_EQ(a->servers().size(), b->servers().size());
}

TEST(Loader, CopyLivesOnlyWhileLoaded)
{
    std::string dir = (std::filesystem::temp_directory_path() / "varnock-loader-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside the string's buffer and returns null on failure.
    ASSERT_NE(mkdtemp(&dir[0]), nullptr);
    const char *saved = getenv("TMPDIR");
    std::string keep = saved ? saved : "";
    // Pointing TMPDIR at the new folder makes the loads below place their copies where the test
    // can count them.
    setenv("TMPDIR", dir.c_str(), 1);
    std::string error;
    std::unique_ptr<vhost::Module> m = vhost::Module::load(vhost::Module::defaultPath(), &error);
    std::unique_ptr<vhost::Module> refused = vhost::Module::load(fixturePath("bad_synch"), &error);
    // TMPDIR is restored before any ASSERT, so a failed assertion cannot leave it redirected for
    // later tests.
    if (saved)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(m);
    EXPECT_FALSE(refused);
    auto count = [&] { return std::distance(std::filesystem::directory_iterator(dir), {}); };
    // Only the good module's copy remains, so the refused load left nothing behind.
    EXPECT_EQ(count(), 1);
    m.reset();
    // Releasing the module deletes its copy.
    EXPECT_EQ(count(), 0);
    std::filesystem::remove_all(dir);
}

} // namespace
