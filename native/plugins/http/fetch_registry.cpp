#include "fetch_registry.h"

#include <new>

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

void FetchRegistry::complete(std::uint32_t rid, TransferResult result) {
  Deliveries deliveries;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it == entries_.end()) return;
    it->second.result = std::move(result);
    settle(it, deliveries);
  }
  deliver(deliveries);
}

void FetchRegistry::await_response(std::uint32_t rid, shell::Responder responder) {
  await(rid, std::move(responder), false);
}

void FetchRegistry::await_body(std::uint32_t rid, shell::Responder responder) {
  await(rid, std::move(responder), true);
}

void FetchRegistry::await(std::uint32_t rid, shell::Responder responder, bool body) {
  Deliveries deliveries;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it == entries_.end()) {
      deliveries.push_back({std::move(responder), shell::Answer::fail(unknown(rid))});
    } else {
      auto& slot = body ? it->second.body_waiter : it->second.response_waiter;
      if (slot) {
        deliveries.push_back({std::move(responder),
                              shell::Answer::fail(std::string(body ? "the body" : "the response") +
                                                  " of request " + std::to_string(rid) + " is already awaited")});
      } else {
        slot = std::move(responder);
        settle(it, deliveries);
      }
    }
  }
  deliver(deliveries);
}

void FetchRegistry::cancel(std::uint32_t rid) {
  Deliveries deliveries;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    if (it == entries_.end()) return;
    it->second.cancelled->store(true);
    for (auto* waiter : {&it->second.response_waiter, &it->second.body_waiter})
      if (*waiter) deliveries.push_back({std::move(**waiter), shell::Answer::fail(kCancelled)});
    entries_.erase(it);
  }
  deliver(deliveries);
}

void FetchRegistry::cancel_all() {
  Deliveries deliveries;
  {
    std::lock_guard lock(mutex_);
    for (auto& [rid, entry] : entries_) {
      entry.cancelled->store(true);
      for (auto* waiter : {&entry.response_waiter, &entry.body_waiter})
        if (*waiter) deliveries.push_back({std::move(**waiter), shell::Answer::fail(kCancelled)});
    }
    entries_.clear();
  }
  deliver(deliveries);
}

std::size_t FetchRegistry::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void FetchRegistry::settle(std::map<std::uint32_t, Entry>::iterator it, Deliveries& out) {
  Entry& entry = it->second;
  if (!entry.result) return;
  if (auto* error = std::get_if<std::string>(&*entry.result)) {
    // Nothing more to read after a failure: every waiter hears it, and the request ends.
    bool told = false;
    for (auto* waiter : {&entry.response_waiter, &entry.body_waiter}) {
      if (!*waiter) continue;
      out.push_back({std::move(**waiter), shell::Answer::fail(*error)});
      told = true;
    }
    if (told) entries_.erase(it);
    return;
  }
  auto& response = std::get<Response>(*entry.result);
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

void FetchRegistry::deliver(Deliveries& deliveries) {
  for (auto& d : deliveries) d.responder.respond(std::move(d.answer));
}

}  // namespace plugins::http
