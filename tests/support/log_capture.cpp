/*
 * The constructor installs the object as the log sink; sink() then appends lines under the lock
 * that the readers also take.
 */
#include "support/log_capture.h"

namespace tvtest {

LogCapture::LogCapture() { tv_log_set_sink(&LogCapture::sink, this); }
// Sets the sink to null, not to an earlier one, so captures must not be nested.
LogCapture::~LogCapture() { tv_log_set_sink(nullptr, nullptr); }

void LogCapture::sink(int level, const char *tag, const char *text, void *user)
{
    auto *self = static_cast<LogCapture *>(user);
    std::lock_guard<std::mutex> g(self->lock_);
    // std::string cannot take null, so hasTag tells a null tag from an empty one.
    self->lines_.push_back(LogLine{level, tag ? tag : "", tag != nullptr, text});
}

std::vector<LogLine> LogCapture::lines() const
{
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
}

bool LogCapture::has(const std::string &text, int level) const
{
    std::lock_guard<std::mutex> g(lock_);
    for (const auto &l : lines_)
        if (l.text == text && (level < 0 || l.level == level)) return true;
    return false;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> g(lock_);
    lines_.clear();
}

} // namespace tvtest
