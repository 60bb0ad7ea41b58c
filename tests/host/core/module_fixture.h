// A freshly loaded module and a host whose settings folder is a private
// temporary folder, so no test reads or writes the user's settings.
#ifndef VARNOCK_TESTS_HOST_MODULE_FIXTURE_H
#define VARNOCK_TESTS_HOST_MODULE_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/core/host.h"

class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnock-host-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        settingsDir = pattern;
        std::string error;
        module = vhost::Module::load(vhost::Module::defaultPath(), &error);
        ASSERT_TRUE(module) << error;
        host.setSettingsDir(settingsDir);
        host.makeCurrent();
    }

    void TearDown() override
    {
        module.reset();
        std::error_code ec;
        std::filesystem::remove_all(settingsDir, ec);
    }

    const vhost::Server &server(const std::string &userName)
    {
        const vhost::Server *s = module->find(userName);
        if (!s) throw std::runtime_error("no server " + userName);
        return *s;
    }

    std::string settingsDir;
    vhost::Host host;
    std::unique_ptr<vhost::Module> module;
};

#endif
