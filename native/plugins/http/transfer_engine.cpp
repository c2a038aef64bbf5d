#include "transfer_engine.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "caught_failure.h"

namespace plugins::http {

namespace {

// The longest the thread sleeps when curl has nothing due; a wakeup or a socket ends it sooner.
constexpr int kIdleWaitMs = 1000;

constexpr std::string_view kLogTarget = "http";

}  // namespace

TransferEngine::TransferEngine(Done done, shell::Logger& log)
    : done_(std::move(done)), log_(log), multi_(curl_multi_init()) {
  if (!multi_) throw std::runtime_error("http: libcurl could not start its transfer engine");
  thread_ = std::thread([this] { run(); });
}

TransferEngine::~TransferEngine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_.get());
  thread_.join();
}

void TransferEngine::start(std::uint32_t id, std::unique_ptr<Transfer> transfer) {
  push({id, std::move(transfer)});
}

void TransferEngine::cancel(std::uint32_t id) {
  try {
    push({id, nullptr});
  } catch (const std::bad_alloc&) {
    // The transfer's cancelled flag, already set by the caller, still ends it at its next tick.
  }
}

void TransferEngine::push(Command command) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(command));
  }
  curl_multi_wakeup(multi_.get());
}

void TransferEngine::run() {
  for (;;) {
    try {
      std::deque<Command> commands;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        commands.swap(queue_);
      }
      for (auto& command : commands) apply(command);
      int still_running = 0;
      curl_multi_perform(multi_.get(), &still_running);
      collect_finished();
    } catch (...) {
      // Out of memory between transfers (the steps above answer their own transfer's failures):
      // the thread must live on for every other transfer, and tries again after the wait.
      shell::log_caught(log_, kLogTarget, "the transfer engine skipped a round");
    }
    curl_multi_poll(multi_.get(), nullptr, 0, kIdleWaitMs, nullptr);
  }
  for (auto& [id, transfer] : running_) curl_multi_remove_handle(multi_.get(), transfer->handle());
  running_.clear();
  std::lock_guard lock(mutex_);
  queue_.clear();
}

void TransferEngine::apply(Command& command) {
  if (command.transfer) {
    begin(command.id, std::move(command.transfer));
  } else {
    end(command.id);
  }
}

void TransferEngine::begin(std::uint32_t id, std::unique_ptr<Transfer> transfer) {
  try {
    if (auto started = transfer->start(); !started.ok()) return report(id, std::move(started).error());
    Transfer& added = *transfer;
    running_.emplace(id, std::move(transfer));
    if (curl_multi_add_handle(multi_.get(), added.handle()) != CURLM_OK) {
      running_.erase(id);
      report(id, std::string("error sending request: could not start the transfer"));
    }
  } catch (const std::bad_alloc&) {
    running_.erase(id);
    report(id, std::string("out of memory while starting the request"));
  }
}

void TransferEngine::end(std::uint32_t id) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  curl_multi_remove_handle(multi_.get(), it->second->handle());  // closes its connection now
  running_.erase(it);
}

void TransferEngine::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;  // the message is gone once the handle is removed
    auto it = std::find_if(running_.begin(), running_.end(),
                           [easy](const auto& entry) { return entry.second->handle() == easy; });
    if (it == running_.end()) continue;
    curl_multi_remove_handle(multi_.get(), easy);
    const std::uint32_t id = it->first;
    std::optional<TransferResult> result;
    try {
      result = it->second->hop_ended(code);
      if (!result) {  // a followed redirect: the same handle runs the next hop
        if (curl_multi_add_handle(multi_.get(), easy) == CURLM_OK) continue;
        result = TransferResult(std::string("error sending request: could not start the transfer"));
      }
    } catch (...) {
      // Out of memory reading the response or the redirect: the handle is out of the loop
      // already, so the transfer ends here and its waiters hear the short error.
      shell::log_caught(log_, kLogTarget, "ending a transfer failed");
      running_.erase(it);
      report(id, std::nullopt);
      continue;
    }
    if (const auto caught = it->second->caught(); !caught.empty())
      shell::log_failure(log_, kLogTarget, "a transfer was stopped by a failure in its callback", caught);
    running_.erase(it);
    report(id, std::move(*result));
  }
}

// The answer goes out from this thread; whatever it throws must not end the engine, which every
// other transfer needs. An outcome that could not be handed over is followed by the short error,
// which needs next to no memory, so that the page's fetch still settles.
void TransferEngine::report(std::uint32_t id, std::optional<TransferResult> result) noexcept {
  if (result) {
    try {
      done_(id, std::move(*result));
      return;
    } catch (...) {
      shell::log_caught(log_, kLogTarget, "handing over the outcome of a request failed; it is answered with an error");
    }
  }
  try {
    done_(id, TransferResult(std::string(shell::kHandOverFailed)));
  } catch (...) {
    shell::log_caught(log_, kLogTarget, "answering a request whose outcome could not be handed over failed");
  }
}

}  // namespace plugins::http
