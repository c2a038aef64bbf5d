// The window "main": a GTK window holding one WebKit view, the app:// scheme, the command
// bridge's transport and WebDriver automation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_paths.h"
#include "bridge.h"
#include "builder.h"
#include "bridge_wire.h"
#include "gtk_bridge_bytes.h"
#include "gtk_object.h"
#include "main_thread.h"
#include "shell_options.h"

namespace shell {

class GtkHost : public EventSink, public WindowControl {
 public:
  GtkHost(const AppContext& context, const AppPaths& paths, const ShellOptions& options,
          const MainThread& main, Logger& log);
  ~GtkHost() override;

  // Everything the page gets at document start, in order: bridge first, then each module.
  void set_page_scripts(const std::vector<std::string>& scripts);
  void set_bridge(const Bridge* bridge) { bridge_ = bridge; }
  GtkWindow* window() const { return GTK_WINDOW(window_); }

  // Opens the window, loads the start page and runs the event loop; returns its exit code.
  int run();

  // EventSink
  void emit(const std::string& event, const json& payload) override;
  // WindowControl
  void exit(int code) override;
  void restart() override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  void serve(WebKitURISchemeRequest* request);
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  // The requests of the bridge script on the scheme: bytes answers and calls that carry bytes.
  void serve_bridge(WebKitURISchemeRequest* request, std::string_view path);
  // Success when the call may be dispatched: right invoke key, our own page, a bridge set.
  Result<void> check_call(const WireCall& call, std::optional<std::string_view> page) const;
  void dispatch(WireCall call, Responder responder);

  const AppContext& context_;
  const std::string app_origin_;  // "<scheme>://localhost"
  // The host's own scope of the main thread: what it posts runs only while it lives.
  const MainThread main_;
  Logger& log_;
  const Bridge* bridge_ = nullptr;
  std::string invoke_key_;
  bool automation_;
  int exit_code_ = 0;

  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<WebKitUserContentManager> content_;
  ByteAnswers byte_answers_;  // main thread only
  GtkWidget* window_ = nullptr;  // owned by GTK as a toplevel; destroyed when the window closes
  WebKitWebView* view_ = nullptr;  // owned by the window
  bool page_alive_ = false;
};

}  // namespace shell
