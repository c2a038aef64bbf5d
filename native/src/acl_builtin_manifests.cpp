#include "acl_builtin_manifests.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace moxel {

using namespace shell;  // the grants and manifests are written in the shell's access-control terms

namespace {

using Names = std::initializer_list<const char*>;

constexpr const char* kPluginDefault = "Default permissions for the plugin.";

struct GroupData {
  const char* key;
  Names commands;
  Names default_members;
  const char* default_description;
};

// Commands and default sets of every group; `fs` gets its scope families on top (below).
const GroupData kGroups[] = {
    {"app",
     {"app_hide", "app_show", "default_window_icon", "host_version", "name", "version"},
     {"allow-version", "allow-name", "allow-host-version"},
     kPluginDefault},
    {"clipboard-manager",
     {"clear", "read_image", "read_text", "write_html", "write_image", "write_text"},
     {},
     "Nothing is enabled by default: the clipboard can be dangerous,\n"
     "and whether an application needs read or write access depends on the application.\n"
     "\n"
     "Clipboard interaction must be enabled explicitly.\n"},
    {"dialog",
     {"ask", "confirm", "message", "open", "save"},
     {"allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"},
     "This set configures which types of dialog the dialog service offers.\n"
     "\n"
     "All dialog types are enabled.\n"},
    {"event",
     {"emit", "emit_to", "listen", "unlisten"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"},
     kPluginDefault},
    {"fs",
     {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
      "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
      "remove", "rename", "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file",
      "write_text_file"},
     {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"},
     "Read access to the application-specific directories (AppConfig, AppData,\n"
     "AppLocalData, AppCache, AppLog) and to everything below them.\n"
     "\n"
     "These directories may not exist yet when the application first runs, so\n"
     "creating each of them with `mkdir` is allowed as well.\n"
     "\n"
     "Access to the web view's data folder on Windows is denied.\n"},
    {"http",
     {"fetch", "fetch_cancel", "fetch_read_body", "fetch_send"},
     {"allow-fetch", "allow-fetch-cancel", "allow-fetch-read-body", "allow-fetch-send"},
     "All fetch operations are enabled, but no origin may be fetched\n"
     "until one is configured in a scope.\n"},
    {"image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"},
     kPluginDefault},
    {"log", {"log"}, {"allow-log"}, "Allows the log command"},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
      "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default",
      "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text",
      "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
      "allow-is-checked", "allow-set-checked", "allow-set-icon"},
     kPluginDefault},
    {"os",
     {"arch", "exe_extension", "family", "hostname", "locale", "os_type", "platform", "version"},
     {"allow-arch", "allow-exe-extension", "allow-family", "allow-locale", "allow-os-type",
      "allow-platform", "allow-version"},
     "Which operating-system information the page may ask for:\n"
     "all of it except the host name.\n"},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
      "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"},
     kPluginDefault},
    {"process",
     {"exit", "restart"},
     {"allow-exit", "allow-restart"},
     "Quitting the application (`allow-exit`) and restarting it (`allow-restart`)\n"
     "are enabled.\n"},
    {"resources", {"close"}, {"allow-close"}, kPluginDefault},
    {"shell",
     {"execute", "kill", "open", "spawn", "stdin_write"},
     {"allow-open"},
     "Opening without a pre-configured scope is allowed,\n"
     "for web (`http(s)://`), telephone (`tel:`) and mail (`mailto:`) links.\n"},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
      "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
      "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"},
     kPluginDefault},
    {"websocket",
     {"connect", "send"},
     {"allow-connect", "allow-send"},
     "Allows connecting and sending data to a WebSocket server"},
    {"webview",
     {"create_webview", "create_webview_window", "internal_toggle_devtools", "print", "reparent",
      "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom",
      "webview_close", "webview_position", "webview_size"},
     {"allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"},
     kPluginDefault},
    {"window",
     {"available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
      "destroy", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_closable",
      "is_decorated", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
      "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "request_user_attention", "scale_factor", "set_always_on_bottom", "set_always_on_top",
      "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
      "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_focus",
      "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
      "set_min_size", "set_minimizable", "set_position", "set_progress_bar", "set_resizable",
      "set_shadow", "set_size", "set_skip_taskbar", "set_title", "set_title_bar_style",
      "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme",
      "title", "toggle_maximize", "unmaximize", "unminimize"},
     {"allow-scale-factor", "allow-inner-position", "allow-outer-position", "allow-inner-size",
      "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
      "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
      "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-title",
      "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point",
      "allow-available-monitors", "allow-cursor-position", "allow-theme",
      "allow-internal-toggle-maximize"},
     kPluginDefault},
};

// The shell's base directories, in the order the shell schema lists them.
const char* const kBaseDirectories[] = {
    "$AUDIO",   "$CACHE",    "$CONFIG",  "$DATA",      "$LOCALDATA", "$DESKTOP",      "$DOCUMENT",
    "$DOWNLOAD", "$EXE",     "$FONT",    "$HOME",      "$PICTURE",   "$PUBLIC",       "$RUNTIME",
    "$TEMPLATE", "$VIDEO",   "$RESOURCE", "$APP",      "$LOG",       "$TEMP",         "$APPCONFIG",
    "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};

const char* const kAppSpecificDirectories[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE",
                                               "$APPLOG"};

std::string hyphenated(std::string name) {
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// "$APPLOCALDATA" -> "applocaldata"
std::string identifier_form(std::string_view variable) {
  std::string out;
  for (char c : variable.substr(1)) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::vector<std::string> names(Names list) { return {list.begin(), list.end()}; }

json path_entry(std::string pattern) { return json{{"path", std::move(pattern)}}; }

void add(PermissionManifest& m, Permission p) {
  std::string id = p.identifier;
  m.permissions.emplace(std::move(id), std::move(p));
}

void add(PermissionManifest& m, PermissionSet s) {
  std::string id = s.identifier;
  m.permission_sets.emplace(std::move(id), std::move(s));
}

Permission described(std::string identifier, std::string description) {
  Permission p;
  p.identifier = std::move(identifier);
  p.description = std::move(description);
  return p;
}

// Every command gets an allow- and a deny- permission without scope.
void add_command_permissions(PermissionManifest& m, Names commands) {
  for (std::string command : commands) {
    Permission allow = described("allow-" + hyphenated(command),
                                 "Enables the " + command + " command without any pre-configured scope.");
    allow.commands_allowed = {command};
    Permission deny = described("deny-" + hyphenated(command),
                                "Denies the " + command + " command without any pre-configured scope.");
    deny.commands_denied = {command};
    add(m, std::move(allow));
    add(m, std::move(deny));
  }
}

Permission command_bundle(std::string identifier, std::string description, Names commands) {
  Permission p = described(std::move(identifier), std::move(description));
  p.commands_allowed = names(commands);
  return p;
}

Permission scope_permission(std::string identifier, std::string description, std::string pattern) {
  Permission p = described(std::move(identifier), std::move(description));
  p.scope_allow = std::vector<json>{path_entry(std::move(pattern))};
  return p;
}

PermissionSet permission_set(std::string identifier, std::string description, Names members) {
  return {std::move(identifier), std::move(description), names(members)};
}

void add_fs_bundles(PermissionManifest& m) {
  add(m, command_bundle("read-all", "This enables all read related commands without any pre-configured accessible paths.",
                        {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
                         "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch",
                         "unwatch"}));
  add(m, command_bundle("read-files", "This enables file read related commands without any pre-configured accessible paths.",
                        {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                         "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}));
  add(m, command_bundle("read-dirs",
                        "This enables directory read and file metadata related commands without any pre-configured accessible paths.",
                        {"read_dir", "stat", "lstat", "fstat", "exists"}));
  add(m, command_bundle("read-meta",
                        "This enables all index or metadata related commands without any pre-configured accessible paths.",
                        {"read_dir", "stat", "lstat", "fstat", "exists"}));
  add(m, command_bundle("write-all", "This enables all write related commands without any pre-configured accessible paths.",
                        {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
                         "write_file", "write_text_file"}));
  add(m, command_bundle("write-files",
                        "This enables all file write related commands without any pre-configured accessible paths.",
                        {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
                         "write_text_file"}));

  Permission create_dirs = command_bundle(
      "create-app-specific-dirs", "This permissions allows to create the application specific directories.\n", {"mkdir"});
  Permission read_dirs = command_bundle(
      "read-app-specific-dirs-recursive",
      "Allows reading recursively within the\n"
      "application-specific base directories.\n",
      {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists"});
  create_dirs.scope_allow.emplace();
  read_dirs.scope_allow.emplace();
  for (const char* dir : kAppSpecificDirectories) {
    create_dirs.scope_allow->push_back(path_entry(dir));
    read_dirs.scope_allow->push_back(path_entry(std::string(dir) + "/**"));
  }
  add(m, std::move(create_dirs));
  add(m, std::move(read_dirs));

  add(m, described("scope", "An empty permission you can use to modify the global scope."));
  add(m, described("deny-webview-data-linux",
                   "Denies read access to the `$APPLOCALDATA` folder on Linux,\n"
                   "where the web view keeps its data and settings.\n"
                   "Opening it could disclose sensitive information."));
  add(m, described("deny-webview-data-windows",
                   "Denies read access to the `$APPLOCALDATA/EBWebView` folder on Windows,\n"
                   "where the web view keeps its data and settings.\n"
                   "Opening it could disclose sensitive information."));
  add(m, permission_set("deny-default",
                        "Denies by default access to files and folders of the shell that are dangerous to expose.",
                        {"deny-webview-data-linux", "deny-webview-data-windows"}));
}

// Three scope permissions and six sets per base directory.
void add_fs_scope_families(PermissionManifest& m) {
  for (std::string var : kBaseDirectories) {
    const std::string v = identifier_form(var);
    const std::string quoted = "`" + var + "`";
    const std::string scope = "scope-" + v;
    const std::string index = scope + "-index";
    const std::string recursive = scope + "-recursive";
    add(m, scope_permission(scope,
                            "This scope permits access to all files and list content of top level directories in the " +
                                quoted + "folder.",
                            var + "/*"));
    add(m, scope_permission(index, "This scope permits to list all files and folders in the " + quoted + "folder.",
                            var + "/"));
    add(m, scope_permission(recursive,
                            "This scope permits recursive access to the complete " + quoted +
                                " folder, including sub directories and files.",
                            var + "/**"));

    const std::string allow = "allow-" + v;
    add(m, PermissionSet{allow + "-read", "This allows non-recursive read access to the " + quoted + " folder.",
                         {"read-all", scope}});
    add(m, PermissionSet{allow + "-read-recursive",
                         "This allows full recursive read access to the complete " + quoted +
                             " folder, files and subdirectories.",
                         {"read-all", recursive}});
    add(m, PermissionSet{allow + "-write", "This allows non-recursive write access to the " + quoted + " folder.",
                         {"write-all", scope}});
    add(m, PermissionSet{allow + "-write-recursive",
                         "This allows full recursive write access to the complete " + quoted +
                             " folder, files and subdirectories.",
                         {"write-all", recursive}});
    add(m, PermissionSet{allow + "-meta",
                         "This allows non-recursive read access to metadata of the " + quoted +
                             " folder, including file listing and statistics.",
                         {"read-meta", index}});
    add(m, PermissionSet{allow + "-meta-recursive",
                         "This allows full recursive read access to metadata of the " + quoted +
                             " folder, including file listing and statistics.",
                         {"read-meta", recursive}});
  }
}

json schema_header(const char* title, const char* description) {
  return json{{"$schema", "http://json-schema.org/draft-07/schema#"}, {"title", title}, {"description", description}};
}

json fs_schema() {
  json s = schema_header("FsScopeEntry", "FS scope entry.");
  s["anyOf"] = json::array(
      {json{{"description", "FS scope path."}, {"type", "string"}},
       json{{"type", "object"},
            {"required", json::array({"path"})},
            {"properties", {{"path", {{"description", "FS scope path."}, {"type", "string"}}}}}}});
  return s;
}

json http_schema() {
  const char* url_text =
      "A URL the web view may reach through the HTTP commands. Wildcards follow the URL Pattern "
      "standard.\n\n"
      "Examples:\n\n"
      "- \"https://*\": any HTTPS origin on port 443\n"
      "- \"https://*:*\": any HTTPS origin on any port\n"
      "- \"https://*.example.com/api\": any sub-domain of example.com with the path /api\n"
      "- \"https://api.example.com/users/*\": every URL that begins with https://api.example.com/users/";
  json s = schema_header("HttpScopeEntry", "HTTP scope entry.");
  s["anyOf"] = json::array(
      {json{{"description", url_text}, {"type", "string"}},
       json{{"type", "object"},
            {"required", json::array({"url"})},
            {"properties", {{"url", {{"description", url_text}, {"type", "string"}}}}}}});
  return s;
}

json shell_schema() {
  std::string variables;
  for (const char* var : kBaseDirectories) variables += std::string(variables.empty() ? "" : ", ") + "`" + var + "`";
  json s = schema_header("ShellScopeEntry", "A command allowed to be executed by the webview API.");
  s["type"] = "object";
  s["required"] = json::array({"args", "cmd", "name", "sidecar"});
  s["properties"] = {
      {"args",
       {{"description", "The allowed arguments for the command execution."},
        {"allOf", json::array({json{{"$ref", "#/definitions/ShellScopeEntryAllowedArgs"}}})}}},
      {"cmd",
       {{"description",
         "The command name. It can start with a variable that resolves to a system base directory. "
         "The variables are: " + variables + "."},
        {"type", "string"}}},
      {"name",
       {{"description",
         "The name for this allowed shell command configuration.\n\n"
         "This name will be used inside of the webview API to call this command along with any "
         "specified arguments."},
        {"type", "string"}}},
      {"sidecar", {{"description", "If this command is a sidecar command."}, {"type", "boolean"}}}};
  s["definitions"] = {
      {"ShellScopeEntryAllowedArgs",
       {{"description", "A set of command arguments allowed to be executed by the webview API."},
        {"anyOf",
         json::array(
             {json{{"description", "Use a simple boolean to allow all or disable all arguments to this command "
                                   "configuration."},
                   {"type", "boolean"}},
              json{{"description", "A specific set of [`ShellScopeEntryAllowedArg`] that are valid to call for "
                                   "the command configuration."},
                   {"type", "array"},
                   {"items", {{"$ref", "#/definitions/ShellScopeEntryAllowedArg"}}}}})}}},
      {"ShellScopeEntryAllowedArg",
       {{"description", "A command argument allowed to be executed by the webview API."},
        {"anyOf",
         json::array(
             {json{{"description", "A non-configurable argument that is passed to the command in the order it "
                                   "was specified."},
                   {"type", "string"}},
              json{{"description", "A variable that is set while calling the command from the webview API."},
                   {"type", "object"},
                   {"required", json::array({"validator"})},
                   {"properties",
                    {{"validator",
                      {{"description", "A regular expression that the value passed from the webview must match."},
                       {"type", "string"}}}}},
                   {"additionalProperties", false}}})}}}};
  return s;
}

}  // namespace

ManifestMap builtin_manifests() {
  ManifestMap manifests;
  for (const GroupData& group : kGroups) {
    PermissionManifest m;
    add_command_permissions(m, group.commands);
    m.default_set = PermissionSet{"default", group.default_description, names(group.default_members)};
    const std::string_view key = group.key;
    if (key == "fs") {
      add_fs_bundles(m);
      add_fs_scope_families(m);
      m.global_scope_schema = fs_schema();
    } else if (key == "http") {
      m.global_scope_schema = http_schema();
    } else if (key == "shell") {
      m.global_scope_schema = shell_schema();
    }
    manifests.emplace(group.key, std::move(m));
  }
  return manifests;
}

}  // namespace moxel
