// Runs every transfer of the HTTP service on libcurl's multi interface, on one thread of its own.
// A transfer costs no worker of the async runtime, so any number of slow, trickling or stuck
// exchanges leaves file and other commands free. Starts and cancels reach the thread through one
// queue, and curl_multi_wakeup cuts its wait short.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "curl_handles.h"
#include "logger.h"
#include "transfer.h"

namespace plugins::http {

class TransferEngine {
 public:
  // Hears each transfer's end, on the engine's thread. Never called for a cancelled transfer. When
  // it throws (out of memory handing the outcome over), it is called once more for the same id
  // with the short error kHandOverFailed, so that whoever waits on the transfer is still answered.
  using Done = std::function<void(std::uint32_t id, TransferResult result)>;

  // Needs curl_global_init done. Throws std::runtime_error when libcurl cannot start the engine.
  // What the thread catches instead of letting it end the engine goes to `log`.
  TransferEngine(Done done, shell::Logger& log);
  ~TransferEngine();  // ends every transfer still running, unreported, then joins
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // Hands over a transfer, not yet started, to be run under `id`. May throw std::bad_alloc.
  void start(std::uint32_t id, std::unique_ptr<Transfer> transfer);
  // Ends the transfer at once, wherever it is; an id that has already ended is fine.
  void cancel(std::uint32_t id);

 private:
  struct Command {
    std::uint32_t id;
    std::unique_ptr<Transfer> transfer;  // null: cancel `id`
  };

  void run();
  void apply(Command& command);
  void begin(std::uint32_t id, std::unique_ptr<Transfer> transfer);
  void end(std::uint32_t id);
  void collect_finished();
  // Hands `result` to done_; none, or one whose hand-over throws, becomes the short error.
  void report(std::uint32_t id, std::optional<TransferResult> result) noexcept;
  void push(Command command);

  Done done_;
  shell::Logger& log_;
  CurlMulti multi_;

  std::mutex mutex_;  // guards the two below, shared with the callers' threads
  std::deque<Command> queue_;
  bool stopping_ = false;

  std::map<std::uint32_t, std::unique_ptr<Transfer>> running_;  // the engine thread's own
  std::thread thread_;
};

}  // namespace plugins::http
