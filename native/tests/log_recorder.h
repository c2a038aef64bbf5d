// What the code under test logged: installs a sink in a logger and keeps its records, from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "logger.h"

namespace testing_support {

class LogRecorder {
 public:
  // Replaces `log`'s sinks; the records outlive the recorder as long as the logger keeps its sink.
  explicit LogRecorder(shell::Logger& log) : records_(std::make_shared<Records>()) {
    std::vector<std::unique_ptr<shell::LogSink>> sinks;
    sinks.push_back(std::make_unique<Sink>(records_));
    log.set_sinks(std::move(sinks));
  }

  // The messages of the error records, in order.
  std::vector<std::string> errors() const {
    std::lock_guard lock(records_->mutex);
    std::vector<std::string> out;
    for (const auto& r : records_->all)
      if (r.level == shell::Level::error) out.push_back("[" + r.target + "] " + r.message);
    return out;
  }
  // Whether an error record holds `fragment`.
  bool logged_error(std::string_view fragment) const {
    for (const auto& e : errors())
      if (e.find(fragment) != std::string::npos) return true;
    return false;
  }

 private:
  struct Records {
    std::mutex mutex;
    std::vector<shell::LogRecord> all;
  };
  struct Sink final : shell::LogSink {
    explicit Sink(std::shared_ptr<Records> into) : records(std::move(into)) {}
    void write(const shell::LogRecord& record) override {
      std::lock_guard lock(records->mutex);
      records->all.push_back(record);
    }
    std::shared_ptr<Records> records;
  };
  std::shared_ptr<Records> records_;
};

}  // namespace testing_support
