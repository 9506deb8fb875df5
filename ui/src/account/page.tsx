// ui/src/account/page.tsx - the signed-in account: who it is and whether its address is verified,
// the preferences kept with it, its TikTok and Roblox links, the e-mail and password changes,
// signing out and deleting it.
import { useState } from "preact/hooks";
import { useServices } from "../app/services_context";
import { signOut } from "../change_password/_hooks/use_change_password";
import { changePasswordErrorParam } from "../change_password/_hooks/use_change_password";
import { useSession } from "../layout/_hooks/use_session";
import { FormError, TextField } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { kCatalog } from "../shared/catalog";
import { useStore } from "../shared/store";
import { RobloxLink } from "./_components/roblox_link";
import { VerifyActions } from "./_components/verify_actions";
import { linkErrorField, linkReplyNotice, normalizeHandle, tiktokLinkState } from "./_hooks/links_model";
import { useAccountPreferences } from "./_hooks/use_account_preferences";
import { changeEmailNotice, useChangeEmail } from "./_hooks/use_change_email";
import { useAccountPassword } from "./_hooks/use_change_password";
import { useDeleteAccount } from "./_hooks/use_delete_account";
import { type LinksModel, useLinks } from "./_hooks/use_links";
import { useVerification } from "./_hooks/use_verification";
import type { CommandError } from "../shared/ipc";

function Overview({ email, userId, roles }: { email: string; userId: string; roles: string[] }) {
  const t = useT();
  const [state, verification] = useVerification();
  const status = state.value;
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
        <dd data-testid="account-verified" data-verified={status?.email_verified === true}>
          {status === null
            ? "…"
            : t(status.email_verified ? "account:overview.verified" : "account:overview.not_verified")}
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

function AccountPreferences() {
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

// A links failure beside its input, else under the form.
function LinkError({ error, field }: { error: CommandError | null; field: string }) {
  const t = useT();
  if (error === null || linkErrorField(error) !== field) return null;
  return (
    <span class="qv-field-error" data-field={field}>
      {t(error.i18n_key)}
    </span>
  );
}

function ManualTikTok({ links, relink }: { links: LinksModel; relink: boolean }) {
  const t = useT();
  const { toasts } = useServices();
  const state = useStore(links.manual.state);
  const handle = normalizeHandle(state.values.uniqueId);
  const submit = async (event: Event) => {
    event.preventDefault();
    const link = await links.manual.submit();
    if (link !== null) {
      toasts.push("success", "account:links.tiktok.manual.done", { handle: link.unique_id });
      links.manual.set("uniqueId", "");
      links.manual.set("tiktokUserId", "");
      links.manual.set("nickname", "");
    }
  };
  const input = (field: "uniqueId" | "tiktokUserId" | "nickname", name: string, label: string) => (
    <div class="qv-field">
      <label for={`manual-${name}`}>{label}</label>
      <input
        id={`manual-${name}`}
        name={name}
        value={state.values[field]}
        aria-invalid={linkErrorField(state.error) === name}
        onInput={(event) => links.manual.set(field, (event.currentTarget as HTMLInputElement).value)}
      />
      <LinkError error={state.error} field={name} />
    </div>
  );
  return (
    <form onSubmit={submit} noValidate data-testid="tiktok-manual">
      <h3>{t("account:links.tiktok.manual.title")}</h3>
      {input("uniqueId", "unique_id", t("account:links.tiktok.manual.unique_id.label"))}
      {handle !== null && (
        <p class="qv-muted" data-testid="tiktok-manual-preview">
          {t("account:links.tiktok.manual.unique_id.preview", { handle })}
        </p>
      )}
      {input("tiktokUserId", "tiktok_user_id", t("account:links.tiktok.manual.tiktok_user_id.label"))}
      {input("nickname", "nickname", t("account:links.tiktok.manual.nickname.label"))}
      {relink && (
        <label class="qv-field-check">
          <input
            type="checkbox"
            checked={state.values.replace}
            onChange={(event) => links.manual.set("replace", (event.currentTarget as HTMLInputElement).checked)}
          />
          {t("account:links.tiktok.manual.replace")}
        </label>
      )}
      {linkErrorField(state.error) === null && <FormError error={state.error} />}
      <div class="qv-actions">
        <button type="submit" class="qv-button" disabled={state.busy}>
          {t("account:links.tiktok.manual.submit")}
        </button>
      </div>
    </form>
  );
}

function TikTokSection({ links }: { links: LinksModel }) {
  const t = useT();
  const { toasts } = useServices();
  const state = useStore(links.state);
  const view = state.value;
  const link = tiktokLinkState(view?.links.tiktok ?? null);
  const notice = state.reply === null ? null : linkReplyNotice(state.reply);
  const remove = async () => {
    if (await links.removeTikTok()) toasts.push("success", "account:links.tiktok.unlinked");
  };
  return (
    <section class="qv-settings-section" data-testid="tiktok-link" data-state={link.kind}>
      <h2>{t("account:links.tiktok.title")}</h2>
      {link.kind === "none" ? (
        <p class="qv-muted">{t("account:links.tiktok.none")}</p>
      ) : (
        <dl class="qv-facts">
          <dt>{t("account:links.tiktok.handle")}</dt>
          <dd data-testid="tiktok-handle">@{link.link.unique_id}</dd>
          {link.link.nickname !== "" && (
            <>
              <dt>{t("account:links.tiktok.nickname")}</dt>
              <dd>{link.link.nickname}</dd>
            </>
          )}
          <dt>{t("account:links.tiktok.verified_by.title")}</dt>
          <dd>
            {link.kind === "other"
              ? link.link.verified_by
              : t(`account:links.tiktok.verified_by.${link.kind === "verified" ? "agent" : "manual"}`)}
          </dd>
        </dl>
      )}
      {notice !== null && (
        <p
          class={notice.tone === "success" ? "qv-notice" : "qv-form-error"}
          role="status"
          data-testid="tiktok-link-result"
          data-result={state.reply?.result}
        >
          {t(notice.key, notice.vars)}
        </p>
      )}
      <FormError error={state.actionError} />
      <div class="qv-actions">
        {state.linking ? (
          <>
            <span class="qv-muted" data-testid="tiktok-linking">
              {t("account:links.tiktok.linking")}
            </span>
            <button
              type="button"
              class="qv-button qv-button-quiet"
              onClick={() => void links.cancelLink()}
              data-testid="tiktok-cancel"
            >
              {t("account:links.tiktok.cancel")}
            </button>
          </>
        ) : (
          <button
            type="button"
            class="qv-button"
            onClick={() => void links.linkTikTok()}
            data-testid="tiktok-link-chrome"
          >
            {t("account:links.tiktok.link")}
          </button>
        )}
        {link.kind !== "none" && (
          <button
            type="button"
            class="qv-button qv-button-quiet"
            disabled={state.removing}
            onClick={() => void remove()}
            data-testid="tiktok-unlink"
          >
            {t("account:links.tiktok.unlink")}
          </button>
        )}
      </div>
      {view?.manual_account_enabled === true && <ManualTikTok links={links} relink={view.relink_enabled} />}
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
          <TikTokSection links={links} />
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

function ChangePassword() {
  const t = useT();
  const { toasts } = useServices();
  const [state, form] = useAccountPassword();
  const submit = async (event: Event) => {
    event.preventDefault();
    if ((await form.submit()) !== null) {
      toasts.push("success", "auth:change_password.done");
      form.set("currentPassword", "");
      form.set("newPassword", "");
    }
  };
  return (
    <section class="qv-settings-section">
      <h2>{t("auth:change_password.title")}</h2>
      <form onSubmit={submit} noValidate data-testid="change-password">
        <TextField
          name="current_password"
          id="password-current"
          type="password"
          autocomplete="current-password"
          label={t("auth:fields.current_password")}
          value={state.values.currentPassword}
          error={state.error}
          onInput={(v) => form.set("currentPassword", v)}
        />
        <TextField
          name="new_password"
          id="password-new"
          type="password"
          autocomplete="new-password"
          label={t("auth:fields.new_password")}
          value={state.values.newPassword}
          error={state.error}
          onInput={(v) => form.set("newPassword", v)}
        />
        <FormError error={state.error} param={changePasswordErrorParam(state.error)} />
        <button type="submit" class="qv-button" disabled={state.busy}>
          {t("auth:change_password.submit")}
        </button>
      </form>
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
      <Overview email={state.email} userId={state.user_id} roles={state.roles} />
      <AccountPreferences />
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
