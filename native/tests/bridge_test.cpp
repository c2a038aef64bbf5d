/*
 * Drives the bridge's routing, its access decisions and its wire checks without a window or a
 * page. The routing tests build a shell::Bridge from callbacks that find a service, decide on
 * access and offer the call to the app, then send one invocation through dispatch() and look at
 * what came back through its responder. FakeService is the handler at the end of that path, and
 * its "pong" answer is the sign that a call got all the way through. The wire tests need no
 * bridge: they call the decoding, key, origin and request checks directly.
 */
#include <gtest/gtest.h>

#include <optional>

#include "acl_access_control.h"
#include "acl_builtin_manifests.h"
#include "acl_main_window_grants.h"
#include "app_config.h"
#include "bridge.h"
#include "bridge_wire.h"
#include "plugin_store.h"

namespace {

using shell::json;

// A service that records what reached it.
class FakeService : public shell::Plugin {
 public:
  // The tag ends up in the answer, so two services with the same name can be told apart: tag "2"
  // answers "pong2".
  explicit FakeService(std::string name, std::string tag = "") : name_(std::move(name)), tag_(std::move(tag)) {}
  std::string name() const override { return name_; }
  // Only the exact name "ping" is provided. The row "plugin:svc|nope" relies on this to end as
  // "not found" although access is admitted.
  bool provides(std::string_view c) const override { return c == "ping"; }
  std::vector<std::string_view> commands() const override { return {"ping"}; }
  // The command name is ignored, so a call that should have been stopped earlier shows up as a
  // "pong" value and not as an error.
  void invoke(std::string_view, shell::Invocation inv) override {
    seen_access = inv.access;
    inv.responder.resolve(json("pong" + tag_));
  }
  std::shared_ptr<const shell::ResolvedAccess> seen_access;

 private:
  std::string name_, tag_;
};

// The count is kept beside the answer because the last answer alone could not show that a call was
// answered twice or not at all.
struct Result {
  int answers = 0;
  shell::Answer answer;
};

// Sends one call with an empty object as its arguments. The responder writes into a local variable
// by reference, so the answer has to arrive before this function returns; the handlers in these
// tests answer inside the call.
Result dispatch(const shell::Bridge& bridge, const std::string& command, bool local = true) {
  Result r;
  shell::Invocation inv;
  inv.command = command;
  inv.payload.value = json::object();
  inv.responder = shell::Responder([&r](shell::Answer a) {
    ++r.answers;
    r.answer = std::move(a);
  });
  bridge.dispatch(std::move(inv), local);
  return r;
}

// Adding a, b and then a again leaves b, a: the newer service does not take over the slot of the
// one it replaces.
TEST(PluginStore, RegisteringAnEqualNameReplacesAndMovesToTheEnd) {
  shell::PluginStore store;
  store.add(std::make_unique<FakeService>("a", "1"));
  store.add(std::make_unique<FakeService>("b"));
  store.add(std::make_unique<FakeService>("a", "2"));
  ASSERT_EQ(store.plugins().size(), 2u);
  EXPECT_EQ(store.plugins()[0]->name(), "b");
  EXPECT_EQ(store.plugins()[1]->name(), "a");
  // The cast gives null both when nothing was found and when the object is of another type, so the
  // one assertion below covers both.
  auto* a = dynamic_cast<FakeService*>(store.find("a"));
  ASSERT_NE(a, nullptr);
  shell::Invocation inv;
  std::string got;
  inv.responder = shell::Responder([&](shell::Answer ans) { got = ans.value.get<std::string>(); });
  a->invoke("ping", std::move(inv));
  // The tag proves that the lookup returns the later "a"; the one it replaced would have answered
  // "pong1".
  EXPECT_EQ(got, "pong2");
}

// Holds a store with the single service "svc". Bridges from make() look services up in it through
// a captured this, so they must not outlive the fixture.
class BridgeRouting : public ::testing::Test {
 protected:
  BridgeRouting() {
    store.add(std::make_unique<FakeService>("svc"));
  }
  // The two flags fix the outcome of the access decision and of the app's own handler, so that
  // each row of the table picks one path through the bridge.
  shell::Bridge make(bool admit, bool app_takes) {
    return shell::Bridge(
        [this](std::string_view g) { return store.find(g); },
        [admit](std::string_view key, std::string_view, bool local) -> shell::AccessDecision {
          // Both conditions count: a remote call is refused even where admit is true, which the
          // third row of the table checks.
          if (admit && local) return shell::AccessDecision::admit(std::make_shared<const shell::ResolvedAccess>());
          // The refusal carries its complete text. The rows expect exactly this text, so the
          // bridge has to hand it on unchanged.
          return {false, nullptr, "Command " + std::string(key) + " not allowed by ACL"};
        },
        [app_takes](shell::Invocation inv) {
          // Returning false means the app has not answered, which leaves the answer to the bridge.
          // That is how "nope" becomes "not found" and is still answered once.
          if (!app_takes) return false;
          inv.responder.resolve(json("app"));
          return true;
        });
  }
  shell::PluginStore store;
};

TEST_F(BridgeRouting, EveryCallIsAnsweredOnce) {
  // The "not found" rows each miss in a different way: a command the service lacks, a group nobody
  // registered, a key without a bar, a bare name the app declines, and a prefix with a capital
  // letter, as the prefix is matched by case.
  const struct {
    std::string command;
    bool admit, app_takes, local;
    shell::Answer::Kind kind;
    std::string text;
  } cases[] = {
      {"plugin:svc|ping", true, false, true, shell::Answer::Kind::value, "pong"},
      {"plugin:svc|ping", false, false, true, shell::Answer::Kind::error, "Command plugin:svc|ping not allowed by ACL"},
      {"plugin:svc|ping", true, false, false, shell::Answer::Kind::error, "Command plugin:svc|ping not allowed by ACL"},
      {"plugin:svc|nope", true, false, true, shell::Answer::Kind::error, "Command plugin:svc|nope not found"},
      {"plugin:other|ping", true, false, true, shell::Answer::Kind::error, "Command plugin:other|ping not found"},
      {"plugin:svc", true, false, true, shell::Answer::Kind::error, "Command plugin:svc not found"},
      {"nope", true, false, true, shell::Answer::Kind::error, "Command nope not found"},
      {"Plugin:svc|ping", true, false, true, shell::Answer::Kind::error, "Command Plugin:svc|ping not found"},
      {"send_request", true, true, true, shell::Answer::Kind::value, "app"},
  };
  for (const auto& c : cases) {
    const auto bridge = make(c.admit, c.app_takes);
    const auto r = dispatch(bridge, c.command, c.local);
    // Stops the test here, because without an answer the comparisons below would only look at a
    // default-constructed one.
    ASSERT_EQ(r.answers, 1) << c.command;
    EXPECT_EQ(r.answer.kind, c.kind) << c.command;
    if (c.kind == shell::Answer::Kind::error) EXPECT_EQ(r.answer.error, c.text);
    else EXPECT_EQ(r.answer.value, json(c.text));
  }
}

// The main window's real grants and manifests: a command the shell's manifests list is refused by
// the grants even when no handler provides it; only what nobody knows of is "not found".
TEST(BridgeGrants, KnownButUnprovidedCommandsAreRefusedByTheGrants) {
  // The callbacks below capture the access control and the manifests as shared pointers by value,
  // so the bridge keeps both alive by itself.
  std::shared_ptr<const shell::AccessControl> acl = moxel::main_window_access_control();
  const auto manifests = std::make_shared<const shell::ManifestMap>(moxel::builtin_manifests());
  // Provides "read_text" under the clipboard group's name, so this command does have a handler. It
  // must be refused all the same, which shows that having a handler does not get a call past the
  // grants.
  struct Provides : FakeService {
    using FakeService::FakeService;
    bool provides(std::string_view c) const override { return c == "read_text"; }
  } clipboard_read("clipboard-manager");
  // The last callback tells the bridge whether the manifests list a command; the bridges of the
  // routing tests are built without it. It makes the difference between "not allowed by ACL" and
  // "not found" for commands without a handler.
  const shell::Bridge bridge(
      [&](std::string_view g) -> shell::Plugin* { return g == "clipboard-manager" ? &clipboard_read : nullptr; },
      [acl](std::string_view key, std::string_view window, bool local) {
        // The calls in this test leave dispatch() at its default of local, so they are checked in
        // the local context.
        return acl->check(key, window, local ? shell::ExecutionContext::local() : shell::ExecutionContext::remote(""));
      },
      [](shell::Invocation) { return false; },
      [manifests](std::string_view key) { return shell::manifests_list_command(*manifests, key); });
  // Only the end of the message is listed. The loop puts the command in front, as in "Command
  // plugin:window|close not allowed by ACL".
  const struct {
    const char* command;
    const char* refusal;
  } cases[] = {
      {"plugin:webview|create_webview", "not allowed by ACL"},
      {"plugin:webview|create_webview_window", "not allowed by ACL"},
      {"plugin:webview|webview_position", "not allowed by ACL"},
      {"plugin:webview|set_webview_zoom", "not allowed by ACL"},
      {"plugin:webview|internal_toggle_devtools", "not allowed by ACL"},
      {"plugin:window|set_title", "not allowed by ACL"},
      {"plugin:window|set_size", "not allowed by ACL"},
      {"plugin:window|set_fullscreen", "not allowed by ACL"},
      {"plugin:window|close", "not allowed by ACL"},
      {"plugin:clipboard-manager|read_text", "not allowed by ACL"},
      // Granted getter with no handler here, unknown names, unknown groups, bare names.
      {"plugin:window|title", "not found"},
      {"plugin:window|set_no_such_thing", "not found"},
      {"plugin:webview|", "not found"},
      {"plugin:nogroup|set_title", "not found"},
      {"set_title", "not found"},
  };
  for (const auto& c : cases) {
    const auto r = dispatch(bridge, c.command);
    ASSERT_EQ(r.answers, 1) << c.command;
    EXPECT_EQ(r.answer.kind, shell::Answer::Kind::error) << c.command;
    EXPECT_EQ(r.answer.error, "Command " + std::string(c.command) + " " + c.refusal) << c.command;
  }
}

TEST(BridgeWire, DecodesCallsAndRejectsMalformedOnes) {
  auto ok = shell::decode_wire_call(R"({"k":"key","c":"send_request","p":{"url":"abc"}})");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().payload.as_json(), json({{"url", "abc"}}));

  // Bytes a call carried as its body: the whole payload, or the attachment its marker stands for.
  const shell::Bytes raw{0, 1, 2, 255};
  // Without "p" the body itself becomes the payload. With "p", as in the next call, the payload
  // stays JSON and the marker's number must equal the length of the body, here 4.
  auto bytes = shell::decode_wire_call(R"({"k":"key","c":"x"})", std::make_unique<shell::Bytes>(raw));
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value().payload.as_bytes(), raw);
  auto attached = shell::decode_wire_call(R"({"k":"key","c":"x","p":{"cfg":{"data":{"__bytes__":4}}}})",
                                          std::make_unique<shell::Bytes>(raw));
  ASSERT_TRUE(attached.ok());
  const auto& payload = attached.value().payload;
  const json& marker = payload.as_json()["cfg"]["data"];
  EXPECT_FALSE(payload.take_attachment(payload.as_json()["cfg"]));  // not the marker
  EXPECT_EQ(payload.take_attachment(marker), raw);
  // Taking the attachment hands the bytes over even through a const payload, so a handler can ask
  // for them just once.
  EXPECT_FALSE(payload.take_attachment(marker));  // taken once

  // In turn: no JSON at all, JSON that is not an object, a call without its key, and a key that is
  // not a string.
  for (const char* bad : {"", "[]", "{\"c\":\"x\"}", "{\"k\":1,\"c\":\"x\"}"}) {
    EXPECT_FALSE(shell::decode_wire_call(bad).ok()) << bad;
  }
  // A body needs its marker, of its own length.
  for (const char* bad : {R"({"k":"a","c":"x","p":{}})", R"({"k":"a","c":"x","p":{"d":{"__bytes__":3}}})",
                          R"({"k":"a","c":"x","p":{"d":{"__bytes__":4,"more":1}}})"}) {
    // Against a body of four bytes these have no marker, a marker that says 3, and one with the
    // right count but a second member, which is not accepted as a marker.
    EXPECT_FALSE(shell::decode_wire_call(bad, std::make_unique<shell::Bytes>(raw)).ok())
        << bad;
  }
}

// Arguments deeper than the limit are refused before they are parsed; brackets in strings do not
// count, and the call's own object is one level above its arguments.
TEST(BridgeWire, BoundsTheDepthOfArguments) {
  // Builds balanced arrays: nested(2) is "[[]]".
  const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  const std::string deep = "malformed command message: the arguments nest deeper than 128 levels";
  // The limit itself is still allowed: 128 levels pass and 129 are refused.
  EXPECT_TRUE(shell::decode_wire_arguments(nested(shell::kWireDepthLimit)).ok());
  EXPECT_EQ(shell::decode_wire_arguments(nested(shell::kWireDepthLimit + 1)).error(), deep);
  // Twenty million characters. A check that recursed once per level would be likely to run out of
  // stack here instead of returning the refusal.
  EXPECT_EQ(shell::decode_wire_arguments(nested(10'000'000)).error(), deep);
  // The escaped quote does not end the string. A scan that took it for the end would count the 504
  // brackets after it and refuse the arguments.
  EXPECT_TRUE(shell::decode_wire_arguments(R"({"s":"[[[[\"[[[[)" + std::string(500, '[') + R"("})").ok());
  // Broken JSON within the limit gets the general message, without the part about depth.
  EXPECT_EQ(shell::decode_wire_arguments("{\"n\":").error(), "malformed command message");
  const std::string call = R"({"k":"key","c":"x","p":)";
  // With the call's own braces this text is 129 levels deep and still passes, because the limit
  // applies to the arguments alone.
  EXPECT_TRUE(shell::decode_wire_call(call + nested(shell::kWireDepthLimit) + "}").ok());
  EXPECT_EQ(shell::decode_wire_call(call + nested(shell::kWireDepthLimit + 1) + "}").error(), deep);
}

TEST(BridgeWire, InvokeKeysAndOrigins) {
  const auto a = shell::make_invoke_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, shell::make_invoke_key());
  EXPECT_TRUE(shell::same_invoke_key(a, a));
  // A key that lacks its first character has 63 characters; keys of different length must compare
  // as unequal, not fail.
  EXPECT_FALSE(shell::same_invoke_key(a, a.substr(1)));
  const struct { const char* uri; bool ok; } origins[] = {
      {"moxel://localhost/index.html", true}, {"moxel://localhost", true},
      {"moxel://localhost.evil/x", false},    {"moxel://other/index.html", false},
      {"http://localhost/index.html", false}, {"about:blank", false},
  };
  for (const auto& o : origins) EXPECT_EQ(shell::is_app_origin(o.uri, moxel::kAppOrigin), o.ok) << o.uri;
}

// Requests to the bridge's scheme paths: only the app's own page in our view, with the method of
// the path, gets through; another origin, view or page is refused.
TEST(BridgeWire, BridgeRequestsFromElsewhereAreRefused) {
  const std::string_view app = "moxel://localhost/index.html";
  // The request's fields are, in order, the method, the origin, the referer, the page the view
  // shows and whether the view is ours. A missing origin or referer does not refuse a request, but
  // one that is present and wrong does; a missing page always refuses it.
  const struct {
    const char* name;
    shell::BridgeRequest request;
    // Whether the path takes calls, which are posted, or hands out answers, which are fetched with
    // GET. The last row posts to an answer path and is refused for that alone.
    bool post;
    bool admitted;
  } cases[] = {
      {"answer fetch of our page", {"GET", std::nullopt, app, app, true}, false, true},
      {"call of our page", {"POST", "moxel://localhost", app, app, true}, true, true},
      {"call with no referer", {"POST", std::nullopt, std::nullopt, app, true}, true, true},
      {"opaque-origin frame", {"POST", "null", std::nullopt, app, true}, true, false},
      {"another origin", {"GET", "http://127.0.0.1:8080", std::nullopt, app, true}, false, false},
      {"look-alike origin", {"GET", "moxel://localhost.evil", std::nullopt, app, true}, false, false},
      {"referer of another page", {"GET", std::nullopt, "data:text/html,x", app, true}, false, false},
      {"another view", {"GET", std::nullopt, app, app, false}, false, false},
      {"our view showing another page", {"GET", std::nullopt, std::nullopt, "https://example.com/", true}, false, false},
      {"our view with no page", {"GET", std::nullopt, std::nullopt, std::nullopt, true}, false, false},
      {"preflight of a call", {"OPTIONS", "null", std::nullopt, app, true}, true, false},
      {"answer fetched by POST", {"POST", std::nullopt, app, app, true}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::check_bridge_request(c.request, c.post, moxel::kAppOrigin).ok(), c.admitted) << c.name;
  }
}

}  // namespace
