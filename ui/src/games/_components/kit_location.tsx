// ui/src/games/_components/kit_location.tsx - where a GTA V mod or a FiveM resource goes: the
// GTA V folders found on the computer, or one the user picks; the choice is handed to the install.
import { useState } from "preact/hooks";
import { useT } from "../../shared/i18n_context";
import type { Kits, KitsState } from "../_hooks/use_kits";
import type { KitTarget } from "../_hooks/kit_model";

export interface KitLocationProps {
  gameId: string;
  target: Exclude<KitTarget, "web">;
  kits: Kits;
  state: KitsState;
  folder: string | null;
  onFolder(folder: string | null): void;
}

export function KitLocation({ gameId, target, kits, state, folder, onFolder }: KitLocationProps) {
  const t = useT();
  const [writable, setWritable] = useState(true);
  const pick = async () => {
    const picked = await kits.pickFolder(gameId, target);
    if (picked === null) return;
    setWritable(picked.gta?.writable ?? true);
    onFolder(picked.path);
  };
  const detected = target === "gtav" ? state.detected : null;
  return (
    <div class="qv-kit-location" data-testid="kit-location" data-target={target}>
      <p class="qv-muted">{t(target === "fivem" ? "games:kit.fivem.choose" : "games:kit.location.label")}</p>
      {detected !== null && detected.length === 0 && (
        <p class="qv-note" data-testid="kit-location-none">
          {t("games:kit.location.none_found")}
        </p>
      )}
      {detected !== null &&
        detected.map((found) => (
          <label key={found.path} class="qv-kit-location-option">
            <input
              type="radio"
              name={`kit-folder-${gameId}`}
              checked={folder === found.path}
              onChange={() => {
                setWritable(found.writable);
                onFolder(found.path);
              }}
            />{" "}
            {found.path}
          </label>
        ))}
      <p class="qv-actions">
        {target === "gtav" && (
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="kit-detect"
            onClick={() => void kits.detectGta()}
          >
            {t("games:kit.actions.detect")}
          </button>
        )}
        <button type="button" class="qv-button qv-button-quiet" data-testid="kit-pick" onClick={() => void pick()}>
          {t("games:kit.actions.choose_folder")}
        </button>
      </p>
      {folder !== null && (
        <p data-testid="kit-folder">
          {folder}
          {!writable && <span class="qv-form-error"> {t("games:kit.location.not_writable")}</span>}
        </p>
      )}
    </div>
  );
}
