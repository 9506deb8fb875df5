// ui/src/account/page.tsx - the signed-in account: who it is and whether its address is verified,
// the preferences kept with it, its TikTok and Roblox links, the e-mail and password changes,
// signing out and deleting it.
import { useState } from "preact/hooks";
import { useServices } from "../app/services_context";
import { type ChangePasswordFieldNames, ChangePasswordForm } from "../change_password/_components/change_password_form";
import { signOut } from "../change_password/_hooks/use_change_password";
import { useSession } from "../layout/_hooks/use_session";
import { kCatalog } from "../shared/catalog";
import { FormError, TextField } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { useStore } from "../shared/store";
import { RobloxLink } from "./_components/roblox_link";
import { TikTokLink } from "./_components/tiktok_link";
import { VerifyActions } from "./_components/verify_actions";
import { useAccountPreferences } from "./_hooks/use_account_preferences";
import { changeEmailNotice, useChangeEmail } from "./_hooks/use_change_email";
import { useAccountPassword } from "./_hooks/use_change_password";
import { useDeleteAccount } from "./_hooks/use_delete_account";
import { type LinksModel, useLinks } from "./_hooks/use_links";
import { useVerification } from "./_hooks/use_verification";

interface OverviewProps {
  email: string;
  userId: string;
  roles: string[];
  // The session's verification, shown until the verification state is read.
  verified: boolean;
}

function Overview({ email, userId, roles, verified }: OverviewProps) {
  const t = useT();
  const [state, verification] = useVerification();
  const status = state.value;
  const emailVerified = status?.email_verified ?? verified;
  return (
    <section class="qv-settings-section" data-testid="account-overview">
      <dl class="qv-facts">
        <dt>{t("auth:fields.email")}</dt>
        <dd data-testid="account-email">{email}</dd>
        <dt>{t("account:overview.user_id")}</dt>
        <dd>{userId}</dd>
        {roles.length > 0 && (
          <>
            <dt>{t("account:overview.roles")}</dt>
            <dd>{roles.join(", ")}</dd>
          </>
        )}
        <dt>{t("account:overview.verification")}</dt>
        <dd data-testid="account-verified" data-verified={emailVerified}>
          {t(emailVerified ? "account:overview.verified" : "account:overview.not_verified")}
        </dd>
      </dl>
      <FormError error={state.error} />
      {status !== null && !status.email_verified && (
        <>
          {status.required && <p class="qv-notice">{t("account:verification.required")}</p>}
          <VerifyActions onChecked={() => void verification.reload()} />
        </>
      )}
    </section>
  );
}

function CloudPreferences() {
  const t = useT();
  const state = useAccountPreferences();
  const value = state.value;
  const language = kCatalog.languages.find((info) => info.code === value?.language)?.native_name ?? value?.language;
  return (
    <section class="qv-settings-section" data-testid="account-preferences">
      <h2>{t("account:preferences.title")}</h2>
      <FormError error={state.error} />
      {value !== null && (
        <>
          <dl class="qv-facts">
            <dt>{t("account:preferences.language")}</dt>
            <dd>{language}</dd>
            <dt>{t("account:preferences.theme")}</dt>
            <dd>
              {value.theme === "light" || value.theme === "dark"
                ? t(`account:preferences.theme_${value.theme}`)
                : value.theme}
            </dd>
          </dl>
          {value.is_default && <p class="qv-muted">{t("account:preferences.default")}</p>}
        </>
      )}
    </section>
  );
}

function RobloxSection({ links }: { links: LinksModel }) {
  const t = useT();
  const { ipc, toasts } = useServices();
  const state = useStore(links.state);
  const linked = state.value?.links.roblox ?? null;
  const user = state.robloxUser;
  const link = async (robloxUserId: string) => {
    const failed = await links.setRoblox(robloxUserId);
    if (failed === null) toasts.push("success", "account:links.roblox.done");
    return failed;
  };
  return (
    <section class="qv-settings-section" data-testid="roblox-section">
      <h2>{t("account:links.roblox.title")}</h2>
      {linked === null ? (
        <p class="qv-muted">{t("account:links.roblox.none")}</p>
      ) : (
        <p data-testid="roblox-linked">
          {user !== null && user.roblox_user_id === linked.roblox_user_id
            ? t("account:links.roblox.linked_user", {
                display_name: user.display_name,
                name: user.name,
                id: linked.roblox_user_id,
              })
            : t("account:links.roblox.linked", { id: linked.roblox_user_id })}
        </p>
      )}
      <RobloxLink ipc={ipc} onLink={link} />
    </section>
  );
}

function Links() {
  const t = useT();
  const links = useLinks();
  const state = useStore(links.state);
  return (
    <>
      <h2>{t("account:links.title")}</h2>
      <FormError error={state.error} />
      {state.value !== null && (
        <>
          <TikTokLink links={links} />
          <RobloxSection links={links} />
        </>
      )}
    </>
  );
}

function ChangeEmail() {
  const t = useT();
  const { toasts } = useServices();
  const [state, form] = useChangeEmail();
  const submit = async (event: Event) => {
    event.preventDefault();
    const result = await form.submit();
    if (result !== null) {
      toasts.push(result.changed ? "success" : "info", changeEmailNotice(result), { email: result.email });
      form.set("newEmail", "");
      form.set("currentPassword", "");
    }
  };
  return (
    <section class="qv-settings-section">
      <h2>{t("account:email.title")}</h2>
      <form onSubmit={submit} noValidate data-testid="change-email">
        <TextField
          name="email"
          id="change-email-new"
          type="email"
          autocomplete="email"
          label={t("account:email.new")}
          value={state.values.newEmail}
          error={state.error}
          onInput={(v) => form.set("newEmail", v)}
        />
        <TextField
          name="current_password"
          id="change-email-password"
          type="password"
          autocomplete="current-password"
          label={t("auth:fields.current_password")}
          value={state.values.currentPassword}
          error={state.error}
          onInput={(v) => form.set("currentPassword", v)}
        />
        <FormError error={state.error} />
        <button type="submit" class="qv-button" disabled={state.busy}>
          {t("account:email.submit")}
        </button>
      </form>
    </section>
  );
}

const kAccountPasswordFields: ChangePasswordFieldNames = {
  current: "current_password",
  currentId: "password-current",
  next: "new_password",
  nextId: "password-new",
};

function ChangePassword() {
  const t = useT();
  const [state, form] = useAccountPassword();
  const clear = () => {
    form.set("currentPassword", "");
    form.set("newPassword", "");
  };
  return (
    <section class="qv-settings-section">
      <h2>{t("auth:change_password.title")}</h2>
      <ChangePasswordForm
        state={state}
        form={form}
        fields={kAccountPasswordFields}
        onChanged={clear}
        testId="change-password"
      />
    </section>
  );
}

function DeleteAccount() {
  const t = useT();
  const { toasts } = useServices();
  const [open, setOpen] = useState(false);
  const [state, form] = useDeleteAccount();
  const submit = async (event: Event) => {
    event.preventDefault();
    const session = await form.submit();
    if (session !== null && session.state === "logged_out") {
      toasts.push("success", "account:delete.done");
    }
  };
  return (
    <section class="qv-settings-section" data-testid="delete-account">
      <h2>{t("account:delete.title")}</h2>
      {!open ? (
        <button
          type="button"
          class="qv-button qv-button-quiet"
          onClick={() => setOpen(true)}
          data-testid="delete-start"
        >
          {t("account:delete.start")}
        </button>
      ) : (
        <form onSubmit={submit} noValidate>
          <p class="qv-notice">{t("account:delete.warning")}</p>
          <TextField
            name="current_password"
            id="delete-password"
            type="password"
            autocomplete="current-password"
            label={t("auth:fields.current_password")}
            value={state.values.currentPassword}
            error={state.error}
            onInput={(v) => form.set("currentPassword", v)}
          />
          <FormError error={state.error} />
          <div class="qv-actions">
            <button type="submit" class="qv-button" disabled={state.busy} data-testid="delete-confirm">
              {t("account:delete.confirm")}
            </button>
            <button type="button" class="qv-button qv-button-quiet" onClick={() => setOpen(false)}>
              {t("account:delete.cancel")}
            </button>
          </div>
        </form>
      )}
    </section>
  );
}

export function AccountPage() {
  const t = useT();
  const { ipc, session, toasts } = useServices();
  const state = useSession().value;
  if (state === null || state.state === "logged_out") {
    return null;
  }
  const leave = () => signOut(ipc, session).catch((error) => toasts.error(error));
  return (
    <section class="qv-card" data-testid="account-page">
      <h1>{t("agent:shell.nav.account")}</h1>
      <Overview email={state.email} userId={state.user_id} roles={state.roles} verified={state.email_verified} />
      <CloudPreferences />
      <Links />
      <ChangeEmail />
      <ChangePassword />
      <div class="qv-actions">
        <button type="button" class="qv-button qv-button-quiet" onClick={() => void leave()}>
          {t("auth:sign_out")}
        </button>
      </div>
      <DeleteAccount />
    </section>
  );
}
