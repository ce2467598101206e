/*
 * Checks three platform helpers: log lines reaching a capture, property lookup through environment
 * variables, and injected allocation failure.
 */
#include <gtest/gtest.h>

#include "support/frames.h"
#include "support/log_capture.h"

TEST(Platform, LogSinkCapturesExactText)
{
    tvtest::LogCapture cap;
    tv_log(TV_LOG_INFO, "Tervane-HDR", "QEV_EXP_Init\n");
    ASSERT_TRUE(cap.has("QEV_EXP_Init\n", TV_LOG_INFO));
    EXPECT_EQ(cap.lines()[0].tag, "Tervane-HDR");
}

TEST(Platform, PropertyFallsBackToDefault)
{
    char v[TV_PROP_VALUE_MAX];
    unsetenv("tv.test.unset");
    // The result is the length of the text stored: "Unknown" has 7 characters.
    EXPECT_EQ(tv_property_get("tv.test.unset", v, "Unknown"), 7);
    EXPECT_STREQ(v, "Unknown");
    setenv("tv.test.set", "3", 1);
    tv_property_get("tv.test.set", v, "Unknown");
    EXPECT_STREQ(v, "3");
}

TEST(Platform, AllocationFailureInjection)
{
    // With 2 the first allocation succeeds, the second fails, and the third succeeds again.
    tv_fail_alloc_after(2);
    void *a = tv_malloc(8);
    void *b = tv_malloc(8);
    void *c = tv_malloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    tv_free(a);
    tv_free(c);
}
