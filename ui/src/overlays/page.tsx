// ui/src/overlays/page.tsx - the "overlays" screen: one card per overlay with its page address,
// a new overlay of a chosen kind, and below the cards the editor or the live panel of the
// overlay picked. The list is read again whenever the agent says it changed.
import "../styles/overlays.css";
import { useEffect, useMemo, useState } from "preact/hooks";
import { useServices } from "../app/services_context";
import type { CommandError } from "../shared/ipc";
import { FormError } from "../shared/form/field";
import { useLanguage, useT } from "../shared/i18n_context";
import { OverlayCard } from "./card";
import { OverlayEditor } from "./editor";
import { LivePanel } from "./live_panel";
import { attempt, type ConfigView, createOverlaysModel, kindText, newOverlay, type Overlay } from "./model";

export const kMaxOverlays = 20;

type Panel = { type: "none" } | { type: "edit"; overlay: Overlay } | { type: "live"; id: number };

export function OverlaysPage() {
  const t = useT();
  const lang = useLanguage();
  const { ipc } = useServices();
  const model = useMemo(() => createOverlaysModel(ipc), [ipc]);
  const [view, setView] = useState<ConfigView | null>(null);
  const [failure, setFailure] = useState<CommandError | null>(null);
  const [panel, setPanel] = useState<Panel>({ type: "none" });
  const [newKind, setNewKind] = useState("");

  useEffect(() => {
    let live = true;
    const load = async () => {
      const [answer, error] = await attempt(() => model.list());
      if (!live) return;
      if (answer !== null) setView(answer);
      setFailure(error);
    };
    const stop = ipc.listen("overlays:changed", () => void load());
    void load();
    return () => {
      live = false;
      void stop.then((unlisten) => unlisten());
    };
  }, [ipc, model]);

  if (view === null) {
    return (
      <section class="qv-card qv-overlays" data-testid="overlays-page" data-state="loading">
        <h1>{t("agent:shell.nav.overlays")}</h1>
        <FormError error={failure} />
      </section>
    );
  }

  const chosenKind = view.kinds.find((kind) => kind.id === newKind) ?? view.kinds[0];
  const full = view.items.length >= kMaxOverlays;
  const changed = (next: ConfigView) => {
    setView(next);
    setPanel({ type: "none" });
  };

  return (
    <section class="qv-card qv-overlays" data-testid="overlays-page" data-state="ready" data-count={view.items.length}>
      <h1>{t("agent:shell.nav.overlays")}</h1>
      {!view.enabled && (
        <p class="qv-notice" role="status" data-testid="overlays-disabled">
          {t("agent:overlays.disabled")}
        </p>
      )}
      <FormError error={failure} />
      {view.items.length === 0 ? (
        <p class="qv-notice" data-testid="overlays-empty">
          {t("agent:overlays.empty")}
        </p>
      ) : (
        <ul class="qv-overlay-cards" data-testid="overlays-list">
          {view.items.map((overlay) => (
            <OverlayCard
              key={overlay.id}
              view={view}
              overlay={overlay}
              model={model}
              onEdit={() => setPanel({ type: "edit", overlay })}
              onLive={() => setPanel({ type: "live", id: overlay.id })}
              onDeleted={changed}
            />
          ))}
        </ul>
      )}
      {chosenKind !== undefined && (
        <div class="qv-overlay-new">
          <label for="overlay-new-kind">{t("agent:overlays.new_kind")}</label>
          <select id="overlay-new-kind" value={chosenKind.id} onChange={(e) => setNewKind(e.currentTarget.value)}>
            {view.kinds.map((kind) => (
              <option key={kind.id} value={kind.id}>
                {kindText(kind, lang, "name", kind.id)}
              </option>
            ))}
          </select>
          <button
            type="button"
            class="qv-button"
            data-testid="overlays-add"
            disabled={full || !view.enabled}
            onClick={() => setPanel({ type: "edit", overlay: newOverlay(view, chosenKind) })}
          >
            {t("agent:overlays.add")}
          </button>
          {full && <span class="qv-overlay-hint">{t("agent:overlays.limit", { max: kMaxOverlays })}</span>}
        </div>
      )}
      {panel.type === "edit" && (
        <OverlayEditor
          key={`edit-${panel.overlay.id}-${panel.overlay.kind}`}
          view={view}
          initial={panel.overlay}
          model={model}
          onSaved={changed}
          onCancel={() => setPanel({ type: "none" })}
        />
      )}
      {panel.type === "live" && (
        <LivePanel
          key={`live-${panel.id}`}
          view={view}
          id={panel.id}
          model={model}
          onClose={() => setPanel({ type: "none" })}
        />
      )}
    </section>
  );
}
