// ui/src/account/_components/roblox_link.tsx - linking a Roblox account in two steps: look the id
// up (`account_roblox_lookup` {robloxUserId}) to see whose it is, then confirm, which the links
// hook writes. A new id typed after a lookup needs its own lookup before it can be linked.
import { useState } from "preact/hooks";
import { useT } from "../../shared/i18n_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { linkErrorField, readRobloxLookup, robloxErrorKey, type RobloxLookup } from "../_hooks/links_model";

interface RobloxLinkProps {
  ipc: Ipc;
  // Links the id; null on success, else the failure.
  onLink(robloxUserId: string): Promise<CommandError | null>;
}

export function RobloxLink({ ipc, onLink }: RobloxLinkProps) {
  const t = useT();
  const [id, setId] = useState("");
  const [found, setFound] = useState<RobloxLookup | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  const [busy, setBusy] = useState(false);
  const lookUp = async (event: Event) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    setFound(null);
    try {
      setFound(readRobloxLookup(await ipc.invoke("account_roblox_lookup", { robloxUserId: id })));
    } catch (raw) {
      setError(toCommandError(raw));
    } finally {
      setBusy(false);
    }
  };
  const link = async () => {
    if (found === null) return;
    setBusy(true);
    const failed = await onLink(found.roblox_user_id);
    setBusy(false);
    setError(failed);
    if (failed === null) {
      setFound(null);
      setId("");
    }
  };
  const fieldError = linkErrorField(error) === "roblox_user_id";
  return (
    <div data-testid="roblox-link">
      <form class="qv-inline-form" onSubmit={lookUp} noValidate>
        <label for="roblox-user-id">{t("account:links.roblox.user_id.label")}</label>
        <input
          id="roblox-user-id"
          inputMode="numeric"
          value={id}
          aria-invalid={fieldError}
          onInput={(event) => {
            setId((event.currentTarget as HTMLInputElement).value);
            setFound(null);
          }}
        />
        <button type="submit" class="qv-button qv-button-quiet" disabled={busy}>
          {t("account:links.roblox.lookup")}
        </button>
      </form>
      {fieldError && error !== null && (
        <span class="qv-field-error" data-field="roblox_user_id">
          {t(error.i18n_key)}
        </span>
      )}
      {!fieldError && error !== null && (
        <p class="qv-form-error" role="alert" data-testid="roblox-error" data-code={error.code}>
          {t(robloxErrorKey(error))}
        </p>
      )}
      {found !== null && (
        <div class="qv-notice" data-testid="roblox-found">
          <p>{t("account:links.roblox.found", { display_name: found.display_name, name: found.name })}</p>
          {found.also_place && <p data-testid="roblox-also-place">{t("account:links.roblox.also_place")}</p>}
          <button type="button" class="qv-button" disabled={busy} onClick={() => void link()}>
            {t("account:links.roblox.set")}
          </button>
        </div>
      )}
    </div>
  );
}
