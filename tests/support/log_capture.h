/* Captures every engine log line while alive, so tests can assert texts. */
#ifndef TERVANE_TESTS_SUPPORT_LOG_CAPTURE_H
#define TERVANE_TESTS_SUPPORT_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tvtest {

struct LogLine {
    int level;
    std::string tag; /* empty when the line had no tag */
    bool hasTag;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    std::vector<LogLine> lines() const;
    /* true when some line has exactly this text (and level, when >= 0) */
    bool has(const std::string &text, int level = -1) const;
    void clear();

private:
    static void sink(int level, const char *tag, const char *text, void *user);
    mutable std::mutex lock_;
    std::vector<LogLine> lines_;
};

} // namespace tvtest

#endif
