/*
 * Swaps a private sink in as spdlog's default logger on construction and puts the previous logger
 * back on destruction. Formatted messages pile up in one string, which Text copies, Contains
 * searches and Clear empties. Sink methods share the mutex of base_sink, so a test may read while
 * other threads log. Nested captures must end in reverse order, or the wrong logger is restored.
 */
#pragma once

// Routes the default logger into memory for the lifetime of the object, so tests can check the
// messages the engine reports (also those logged on worker threads).

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace VuriTest {

class LogCapture {
public:
    LogCapture() : mPrevious(spdlog::default_logger()), mSink(std::make_shared<Sink>()) {
        mSink->set_pattern("[%l] %v");
        auto logger = std::make_shared<spdlog::logger>("capture", mSink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }

    ~LogCapture() { spdlog::set_default_logger(mPrevious); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() { return mSink->Text(); }

    bool Contains(std::string_view text) { return Text().find(text) != std::string::npos; }

    void Clear() { mSink->Clear(); }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::string Text() {
            std::lock_guard<std::mutex> lock(mutex_);
            return mText;
        }
        void Clear() {
            std::lock_guard<std::mutex> lock(mutex_);
            mText.clear();
        }

    protected:
        // base_sink calls this with mutex_ already held. Locking here as Text and Clear do would
        // deadlock, because std::mutex is not recursive.
        void sink_it_(const spdlog::details::log_msg& message) override {
            spdlog::memory_buf_t formatted;
            formatter_->format(message, formatted);
            mText.append(formatted.data(), formatted.size());
        }
        void flush_() override {}

    private:
        std::string mText;
    };

    std::shared_ptr<spdlog::logger> mPrevious;
    std::shared_ptr<Sink> mSink;
};

}  // namespace VuriTest
