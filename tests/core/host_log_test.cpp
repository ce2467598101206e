/*
 * Runs tv_log under different TERVANE_LOG_LEVEL values and checks from captured stderr whether the
 * line appeared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

/* What one line at `level` writes to stderr with the threshold `setting`
 * (null: the variable unset). */
std::string written(const char *setting, int level)
{
    // The cases share one process, so they pass only if tv_log notices a changed variable between
    // calls.
    if (setting)
        setenv("TERVANE_LOG_LEVEL", setting, 1);
    else
        unsetenv("TERVANE_LOG_LEVEL");
    testing::internal::CaptureStderr();
    tv_log(level, "Tervane-HDR", "line %d", level);
    std::string out = testing::internal::GetCapturedStderr();
    unsetenv("TERVANE_LOG_LEVEL");
    return out;
}

} // namespace

TEST(HostLog, TheLevelThresholdComesFromTheEnvironment)
{
    struct Case { const char *setting; int level; bool shown; };
    // "bogus" expects the same as unset: info hidden, warn shown. "INFO" and "e" would fail if
    // they fell back to that default.
    const Case cases[] = {
        {nullptr, TV_LOG_INFO, false}, {nullptr, TV_LOG_WARN, true},   {nullptr, TV_LOG_ERROR, true},
        {"debug", TV_LOG_DEBUG, true}, {"info", TV_LOG_DEBUG, false},  {"INFO", TV_LOG_INFO, true},
        {"e", TV_LOG_WARN, false},     {"error", TV_LOG_ERROR, true},  {"silent", TV_LOG_ERROR, false},
        {"bogus", TV_LOG_INFO, false}, {"bogus", TV_LOG_WARN, true},
    };
    for (const Case &c : cases) {
        const std::string out = written(c.setting, c.level);
        EXPECT_EQ(!out.empty(), c.shown) << (c.setting ? c.setting : "(unset)") << " level " << c.level;
        if (c.shown) {
            // Matches only fixed message text, leaving the prefix layout free to change.
            EXPECT_NE(out.find("line"), std::string::npos);
        }
    }
}
