// main/agent_account_commands.cpp - the account screen's commands, over the auth service.
//
// The links commands also clear the TikTok ownership cache in the local store when a link goes.
#include "account/commands/delete_commands.hpp"
#include "account/commands/email_commands.hpp"
#include "account/commands/links_commands.hpp"
#include "account/commands/overview_commands.hpp"
#include "account/commands/verification_commands.hpp"
#include "main/agent.hpp"
#include "main/ownership_verifier_area.hpp"
#include "main/with_service.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

// The links service over the registered auth service; null until the session step has run.
std::shared_ptr<account::LinksService> links_service(shell::ManagedState& managed, async::Clock& clock) {
  // Both services are looked up on each call, so a command issued after the session step finds
  // them even though its handler was registered earlier. If either is missing the answer is null,
  // which the callers pass on to with_service.
  const auto auth = managed.get<auth::AuthService>();
  const auto verifier = ownership_verifier(managed, clock);
  if (!auth || !verifier) return nullptr;
  // A new links service is made per call, from a copy of the auth service and a cache adapter that
  // shares ownership of the verifier.
  return std::make_shared<account::LinksService>(
      account::LinksService{*auth, std::make_shared<VerifierOwnershipCache>(verifier)});
}

}  // namespace

// Registering just stores handlers; the services are looked up when a command runs. That lets the
// agent's constructor register commands before the session step has put the auth service into the
// managed state. The handlers capture the agent, so the table must not be used after the agent is
// gone. The overview, verification, email and delete commands work on the auth service, the links
// and Roblox commands on a links service.
void Agent::register_account_commands() {
  using shell::async_command;
  using shell::async_command_with;
  namespace cloud = platform::cloud;

  // The pattern for a command without arguments: the template argument names the result type, the
  // first parameter is the service or null, and the lambda starts the work with its own copy of
  // the service.
  table_.add_async("account_overview", async_command([this] {
                     return with_service<account::AccountOverview>(
                         managed_.get<auth::AuthService>(),
                         [](auth::AuthService service) { return account::account_overview(std::move(service)); });
                   }));
  table_.add_async("account_verification_status", async_command([this] {
                     return with_service<account::VerificationStatus>(
                         managed_.get<auth::AuthService>(), [](auth::AuthService service) {
                           return account::account_verification_status(std::move(service));
                         });
                   }));
  // Takes no arguments from the page, so the account concerned comes from the auth service.
  table_.add_async("account_resend_verification", async_command([this] {
                     return with_service<cloud::ResendResult>(
                         managed_.get<auth::AuthService>(), [](auth::AuthService service) {
                           return account::account_resend_verification(std::move(service));
                         });
                   }));
  // The pattern for a command with arguments: they arrive decoded as the named type and are moved
  // into the inner lambda, which then owns them. It is mutable because moving a capture out needs
  // a non-const one, and it is good for a single call, since the arguments are gone afterwards.
  table_.add_async("account_change_email",
                   async_command_with<account::ChangeEmailArgs>([this](account::ChangeEmailArgs args) {
                     return with_service<cloud::ChangeEmailResult>(
                         managed_.get<auth::AuthService>(),
                         [decoded = std::move(args)](auth::AuthService service) mutable {
                           return account::account_change_email(std::move(decoded), std::move(service));
                         });
                   }));
  // Answers with a session state rather than a deletion result, so the caller learns from the
  // reply what session it is left with.
  table_.add_async("account_delete",
                   async_command_with<account::DeleteAccountArgs>([this](account::DeleteAccountArgs args) {
                     return with_service<auth::SessionState>(
                         managed_.get<auth::AuthService>(),
                         [decoded = std::move(args)](auth::AuthService service) mutable {
                           return account::account_delete(std::move(decoded), std::move(service));
                         });
                   }));
  // From here on the service comes from links_service, which needs the ownership verifier as well
  // as the auth service; without either one, these commands get a null service.
  table_.add_async("account_links_get", async_command([this] {
                     return with_service<account::AccountLinksView>(
                         links_service(managed_, clock_),
                         [](account::LinksService service) { return account::account_links_get(std::move(service)); });
                   }));
  // The links service carries the ownership cache adapter along with the auth service, so a link
  // command can reach the local store as well as the cloud.
  table_.add_async("account_tiktok_manual_set",
                   async_command_with<account::ManualTikTokArgs>([this](account::ManualTikTokArgs args) {
                     return with_service<cloud::LinkTikTokResponse>(
                         links_service(managed_, clock_), [decoded = std::move(args)](account::LinksService service) mutable {
                           return account::account_tiktok_manual_set(std::move(decoded), std::move(service));
                         });
                   }));
  // No arguments are needed to name the link: the command acts on the TikTok link of the account
  // behind the auth service.
  table_.add_async("account_tiktok_link_delete", async_command([this] {
                     return with_service<cloud::DeleteTikTokDto>(
                         links_service(managed_, clock_), [](account::LinksService service) {
                           return account::account_tiktok_link_delete(std::move(service));
                         });
                   }));
  table_.add_async("account_roblox_link_set",
                   async_command_with<account::RobloxUserArgs>([this](account::RobloxUserArgs args) {
                     return with_service<cloud::SetRobloxDto>(
                         links_service(managed_, clock_), [decoded = std::move(args)](account::LinksService service) mutable {
                           return account::account_roblox_link_set(std::move(decoded), std::move(service));
                         });
                   }));
  // Takes the same arguments as account_roblox_link_set but answers with a lookup result. The two
  // names must stay matched to their own functions, because the shared argument type would not
  // reveal a mix-up; the differing result types do.
  table_.add_async("account_roblox_lookup",
                   async_command_with<account::RobloxUserArgs>([this](account::RobloxUserArgs args) {
                     return with_service<cloud::RobloxLookupDto>(
                         links_service(managed_, clock_), [decoded = std::move(args)](account::LinksService service) mutable {
                           return account::account_roblox_lookup(std::move(decoded), std::move(service));
                         });
                   }));
}

}  // namespace qv::app::main
