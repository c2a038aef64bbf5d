#include "fetch_registry.h"

#include <exception>
#include <new>
#include <utility>

namespace plugins::http {

namespace {

// Header bytes are ISO-8859-1 to the web platform; JSON needs UTF-8.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string unknown(std::uint32_t rid) { return "no fetch request with id " + std::to_string(rid); }

const std::string kCancelled = "request cancelled";

}  // namespace

shell::json response_head(const Response& response, std::uint32_t rid) {
  shell::json headers = shell::json::array();
  for (const auto& h : response.headers)
    headers.push_back(shell::json::array({latin1_to_utf8(h.name), latin1_to_utf8(h.value)}));
  return {{"status", response.status},
          {"statusText", latin1_to_utf8(response.status_text)},
          {"url", latin1_to_utf8(response.url)},
          {"headers", std::move(headers)},
          {"rid", rid}};
}

FetchRegistry::Started FetchRegistry::start() {
  std::lock_guard lock(mutex_);
  const std::uint32_t rid = next_rid_++;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  entries_[rid].cancelled = cancelled;
  return {rid, cancelled};
}

// Runs `step` under the lock, then answers what it took, also when `step` threw part-way (out of
// memory): a waiter taken is answered, one not yet taken stays in its entry. What `step` threw goes
// on to the caller after the answers.
template <class Step>
void FetchRegistry::locked(Step step) {
  Deliveries deliveries;
  std::exception_ptr failed;
  {
    std::lock_guard lock(mutex_);
    try {
      step(deliveries);
    } catch (...) {
      failed = std::current_exception();
    }
  }
  deliver(deliveries);
  if (failed) std::rethrow_exception(failed);
}

void FetchRegistry::complete(std::uint32_t rid, TransferResult result) {
  locked([&](Deliveries& out) {
    auto it = entries_.find(rid);
    if (it == entries_.end()) return;
    out.reserve(2);
    it->second.result = std::move(result);
    settle(it, out);
  });
}

void FetchRegistry::await_response(std::uint32_t rid, shell::Responder responder) {
  await(rid, std::move(responder), false);
}

void FetchRegistry::await_body(std::uint32_t rid, shell::Responder responder) {
  await(rid, std::move(responder), true);
}

void FetchRegistry::await(std::uint32_t rid, shell::Responder responder, bool body) {
  locked([&](Deliveries& out) {
    out.reserve(2);
    auto it = entries_.find(rid);
    if (it == entries_.end()) {
      shell::Answer refusal = shell::Answer::fail(unknown(rid));
      out.push_back({std::move(responder), std::move(refusal)});
      return;
    }
    auto& slot = body ? it->second.body_waiter : it->second.response_waiter;
    if (slot) {
      shell::Answer refusal = shell::Answer::fail(std::string(body ? "the body" : "the response") + " of request " +
                                                  std::to_string(rid) + " is already awaited");
      out.push_back({std::move(responder), std::move(refusal)});
      return;
    }
    slot = std::move(responder);
    settle(it, out);
  });
}

void FetchRegistry::take_cancelled(Entry& entry, Deliveries& out) {
  for (auto* waiter : {&entry.response_waiter, &entry.body_waiter}) {
    if (!*waiter) continue;
    shell::Answer cancelled = shell::Answer::fail(kCancelled);  // may throw: the waiter is not taken yet
    out.push_back({std::move(**waiter), std::move(cancelled)});
    waiter->reset();
  }
}

void FetchRegistry::cancel(std::uint32_t rid) {
  locked([&](Deliveries& out) {
    auto it = entries_.find(rid);
    if (it == entries_.end()) return;
    it->second.cancelled->store(true);
    out.reserve(2);
    take_cancelled(it->second, out);
    entries_.erase(it);
  });
}

void FetchRegistry::cancel_all() {
  locked([&](Deliveries& out) {
    out.reserve(2 * entries_.size());
    for (auto& [rid, entry] : entries_) {
      entry.cancelled->store(true);
      take_cancelled(entry, out);
    }
    entries_.clear();
  });
}

std::size_t FetchRegistry::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void FetchRegistry::settle(std::map<std::uint32_t, Entry>::iterator it, Deliveries& out) {
  Entry& entry = it->second;
  if (!entry.result) return;
  if (!entry.result->ok()) {
    // Nothing more to read after a failure: every waiter hears it. The page asks for the head and
    // the body together, but the transfer can fail between the two asks; the failure is kept until
    // both have heard it (as a response is kept until its body is read), so the later ask gets the
    // same error and not "no fetch request".
    const std::pair<std::optional<shell::Responder>*, bool*> waiters[] = {
        {&entry.response_waiter, &entry.response_told}, {&entry.body_waiter, &entry.body_told}};
    for (const auto& [waiter, told] : waiters) {
      if (!*waiter) continue;
      shell::Answer failure = shell::Answer::fail(entry.result->error());  // may throw: the waiter is not taken yet
      out.push_back({std::move(**waiter), std::move(failure)});
      waiter->reset();
      *told = true;
    }
    if (entry.response_told && entry.body_told) entries_.erase(it);
    return;
  }
  auto& response = entry.result->value();
  if (entry.response_waiter) {
    shell::Answer head;
    try {
      head = shell::Answer::of(response_head(response, it->first));
    } catch (const std::bad_alloc&) {
      // The body is of no use without its head: the request ends here, its memory with it.
      entry.result = TransferResult(std::string("out of memory while reading the response headers"));
      return settle(it, out);
    }
    out.push_back({std::move(*entry.response_waiter), std::move(head)});
    entry.response_waiter.reset();
  }
  if (entry.body_waiter) {
    out.push_back({std::move(*entry.body_waiter), shell::Answer::of_bytes(std::move(response.body))});
    entries_.erase(it);
  }
}

// Every delivery is tried, also after one whose hand-over threw (its call got the short error
// instead); the first failure then goes on to the caller, which logs it.
void FetchRegistry::deliver(Deliveries& deliveries) {
  std::exception_ptr failed;
  for (auto& d : deliveries) {
    try {
      d.responder.respond(std::move(d.answer));
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace plugins::http
