/*
 * Hands moxel::handle_send_request invocations built in the test and checks how it ends: with a
 * value, with an error, or by declining the command. Each case goes through call(), which records
 * the returned flag, the last answer and the number of answers, so a doubled or absent answer
 * fails as well.
 */
#include <gtest/gtest.h>

#include <optional>

#include "send_request_command.h"

namespace {

using shell::json;

struct Outcome {
  bool taken = false;
  std::optional<shell::Answer> answer;
  int answers = 0;
};

Outcome call(const std::string& name, shell::Payload payload) {
  Outcome out;
  shell::Invocation inv;
  inv.command = name;
  inv.payload = std::move(payload);
  // Writes into a local of call() by reference, so the handler has to answer before it returns;
  // nothing here waits for a later answer.
  inv.responder = shell::Responder([&out](shell::Answer a) {
    out.answer = std::move(a);
    ++out.answers;
  });
  out.taken = moxel::handle_send_request(std::move(inv));
  return out;
}

shell::Payload args(json j) { return shell::Payload{std::move(j)}; }

const std::string kMissing =
    "invalid args `url` for command `send_request`: command send_request missing required key url";

TEST(SendRequest, RepliesWithTheUrlAsGiven) {
  const struct { json url; std::string reply; } cases[] = {
      {"abc", "You've tried to access this URL: abc."},
      {"", "You've tried to access this URL: ."},
      {"a \"q\" \\ \n é", "You've tried to access this URL: a \"q\" \\ \n é."},
  };
  for (const auto& c : cases) {
    auto out = call("send_request", args({{"url", c.url}, {"other", 1}}));
    EXPECT_TRUE(out.taken);
    ASSERT_EQ(out.answers, 1);
    ASSERT_EQ(out.answer->kind, shell::Answer::Kind::value);
    EXPECT_EQ(out.answer->value, json(c.reply));
  }
}

TEST(SendRequest, ArgumentErrors) {
  // A payload that is no object, such as 42 or an array, is reported as a missing key. A url that
  // is present but null is a type error instead, and URL does not count as url.
  const struct { shell::Payload payload; std::string prefix; } cases[] = {
      {args(json::object()), kMissing},
      {args(json::array({1})), kMissing},
      {args("url"), kMissing},
      {args(42), kMissing},
      {args(nullptr), kMissing},
      {args({{"URL", "x"}}), kMissing},
      {args({{"url", nullptr}}), "invalid args `url` for command `send_request`: invalid type: null, expected a string"},
      {args({{"url", true}}), "invalid args `url` for command `send_request`: invalid type: boolean"},
      {args({{"url", 42}}), "invalid args `url` for command `send_request`: invalid type: integer"},
      {args({{"url", json::array()}}), "invalid args `url` for command `send_request`: invalid type: sequence"},
      {args({{"url", json::object()}}), "invalid args `url` for command `send_request`: invalid type: map"},
      {shell::Payload{shell::Bytes{'{', '}'}},
       "invalid args `url` for command `send_request`: command send_request expected a value for key url but the "
       "IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto out = call("send_request", c.payload);
    EXPECT_TRUE(out.taken);
    ASSERT_EQ(out.answers, 1);
    ASSERT_EQ(out.answer->kind, shell::Answer::Kind::error);
    // rfind from position 0 can match only at the start, so 0 means the error begins with the
    // prefix; the text after it is left open.
    EXPECT_EQ(out.answer->error.rfind(c.prefix, 0), 0u) << out.answer->error;
  }
}

TEST(SendRequest, DeclinesEveryOtherNameUnanswered) {
  // Near misses in case, trailing space, length and prefix: the name has to match exactly.
  for (const char* name : {"Send_request", "send_request ", "send_requests", "PLUGIN:send_request", "nope", ""}) {
    auto out = call(name, args({{"url", "abc"}}));
    EXPECT_FALSE(out.taken) << name;
    EXPECT_EQ(out.answers, 0) << name;
  }
}

}  // namespace
