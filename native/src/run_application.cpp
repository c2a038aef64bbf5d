#include "run_application.h"

#include <chrono>
#include <memory>

#include "acl_access_control.h"
#include "acl_builtin_manifests.h"
#include "acl_main_window_grants.h"
#include "app_config.h"
#include "asset_provider.h"
#include "asset_server.h"
#include "builder.h"
#include "fs/file_io.h"
#include "send_request_command.h"
#include "services.h"

namespace moxel {

namespace {

// The window's grants, checked under the engine's lock for every call.
shell::AccessCheck main_window_access() {
  std::shared_ptr<const shell::AccessControl> acl = main_window_access_control();
  // The window dispatches only the calls of pages it served from the assets itself: every call
  // comes from a local page.
  return [acl](std::string_view key, std::string_view window, bool) {
    return acl->check(key, window, shell::ExecutionContext::local());
  };
}

// The embedded front end, served with the page's content-security policy.
shell::AssetServe embedded_front_end() {
  auto assets = std::make_shared<const shell::AssetProvider>(shell::embedded_assets());
  return [assets](std::string_view path, shell::Logger& log) {
    shell::SystemRandom random;
    return shell::serve_asset(*assets, path, random, log, kAssetLogTarget, kContentSecurityPolicy);
  };
}

// Whether the manifests list a key, granted or not.
shell::KnownCommand listed_in_manifests() {
  auto manifests = std::make_shared<const shell::ManifestMap>(builtin_manifests());
  return [manifests](std::string_view key) { return shell::manifests_list_command(*manifests, key); };
}

}  // namespace

std::string run_application(std::string_view version) {
  // Saves cut short by an earlier run that was killed leave their temporary files behind.
  plugins::remove_stale_temporaries(shell::AppPaths::from_environment(kIdentifier).local_data,
                                    std::chrono::system_clock::now());

  shell::ShellBuilder builder;
  for (auto& service : make_services()) builder.plugin(std::move(service));

  builder.invoke_handler(&handle_send_request);

  // The package version has to read as a semantic version; a start with one that does not
  // stops here, before the shell opens anything.
  auto app = app_info(version);
  if (!app.ok()) return std::move(app).error();
  shell::AppContext context{std::move(app).value(), shell_identity(), main_window(),
                            main_window_access(), listed_in_manifests(), embedded_front_end(),
                            default_window_icon()};
  return std::move(builder).run(std::move(context));
}

}  // namespace moxel
