// The requests started by `fetch`, by request id, from start until their body is read or they
// are cancelled. The transfer engine completes entries; commands wait on them. One lock guards the
// table, and answers are sent after it is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "invocation.h"
#include "transfer.h"

namespace plugins::http {

class FetchRegistry {
 public:
  struct Started {
    std::uint32_t rid;
    std::shared_ptr<std::atomic<bool>> cancelled;  // read by the transfer
  };

  Started start();
  // The transfer's end, from the engine's thread. Ignored when the request was cancelled meanwhile.
  // Throws when an answer could not be handed over; a waiter it did not reach stays, and a second
  // call, with a small error, answers it.
  void complete(std::uint32_t rid, TransferResult result);

  // `fetch_send`: the response head, now or when the transfer ends. A failure ends the request.
  void await_response(std::uint32_t rid, shell::Responder responder);
  // `fetch_read_body`: the body bytes, now or when the transfer ends; the request ends with it.
  void await_body(std::uint32_t rid, shell::Responder responder);
  // Stops the transfer and rejects whoever waits on it. Unknown ids are fine: it may have ended.
  void cancel(std::uint32_t rid);
  void cancel_all();

  std::size_t size() const;

 private:
  struct Entry {
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::optional<TransferResult> result;
    std::optional<shell::Responder> response_waiter;
    std::optional<shell::Responder> body_waiter;
    // Which of the two has heard the transfer's failure: a failed request ends when both have.
    bool response_told = false;
    bool body_told = false;
  };
  struct Delivery {
    shell::Responder responder;
    shell::Answer answer;
  };
  using Deliveries = std::vector<Delivery>;

  // With the lock held: answers whatever the entry can answer now; erases it when it is done.
  // `out` has room for what it takes, and an allocation that fails leaves its waiter in the slot.
  void settle(std::map<std::uint32_t, Entry>::iterator it, Deliveries& out);
  template <class Step>
  void locked(Step step);
  // Answers each delivery; throws, after trying all of them, what the first hand-over threw.
  static void deliver(Deliveries& deliveries);
  // With the lock held: moves the entry's waiters into `out`, each with the cancellation.
  static void take_cancelled(Entry& entry, Deliveries& out);
  void await(std::uint32_t rid, shell::Responder responder, bool body);

  mutable std::mutex mutex_;
  std::uint32_t next_rid_ = 1;
  std::map<std::uint32_t, Entry> entries_;
};

// The `fetch_send` answer: {status, statusText, url, headers: [[name, value], ...], rid}.
shell::json response_head(const Response& response, std::uint32_t rid);

}  // namespace plugins::http
