// ui/src/account/_components/tiktok_link.tsx - the account's TikTok link: what it is and how it was
// made, linking the account signed in in Chrome (with a cancel while the sign-in is awaited),
// naming it by hand where the account may, and removing it. The commands go through the links hook.
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import { useStore } from "../../shared/store";
import { linkErrorField, linkReplyNotice, normalizeHandle, tiktokLinkState } from "../_hooks/links_model";
import type { LinksModel } from "../_hooks/use_links";

// A links refusal that belongs to the input `field`, shown beside it.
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

export function TikTokLink({ links }: { links: LinksModel }) {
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
