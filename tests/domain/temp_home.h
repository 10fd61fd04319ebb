/*
 * A test base that saves the home and XDG environment variables in SetUp and puts them back in
 * TearDown. A derived fixture that overrides TearDown must still call this one.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace vorn::testing {

// Points HOME and the XDG folders at a fresh temporary folder for one test and restores them
// afterwards, so the data folders are created there and never in the real home.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : kVariables) {
            const char* old = std::getenv(name);
            // Each listed variable is saved before any is changed, with nullopt for one that was
            // unset, so TearDown can tell unset from empty.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv("HOME", home().toLocal8Bit().constData(), 1);
        setenv("XDG_CONFIG_HOME", (home() + "/.config").toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (home() + "/.local/share").toLocal8Bit().constData(), 1);
        setenv("XDG_CACHE_HOME", (home() + "/.cache").toLocal8Bit().constData(), 1);
        setenv("XDG_STATE_HOME", (home() + "/.local/state").toLocal8Bit().constData(), 1);
        // The documents variable is removed rather than set, and it is restored in TearDown like
        // the others.
        unsetenv("XDG_DOCUMENTS_DIR");
    }

    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            // A saved value is written back, and a variable that was unset before is unset again.
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    QString home() const { return m_dir.path(); }
    QString documents() const { return m_dir.path() + QStringLiteral("/Documents"); }
    QString dataFolder() const { return documents() + QStringLiteral("/VORNIDE"); }

private:
    static constexpr const char* kVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                 "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_DOCUMENTS_DIR"};
    // The temporary folder and all it holds are deleted when the fixture is destroyed.
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace vorn::testing
