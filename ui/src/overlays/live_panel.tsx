// ui/src/overlays/live_panel.tsx - running one overlay during a live: the kind's action buttons
// that the overlay has and that its sources' states offer now (the main one marked, the risky
// ones confirmed first), and the overlay's current data from its snapshot, read again whenever
// the agent says overlays changed.
import { useEffect, useState } from "preact/hooks";
import { Dialog } from "../components/ui/dialog";
import { useServices } from "../app/services_context";
import type { CommandError } from "../shared/ipc";
import { FormError } from "../shared/form/field";
import { type T, useLanguage, useT } from "../shared/i18n_context";
import {
  attempt,
  type ConfigView,
  findKind,
  type Kind,
  type KindAction,
  kindText,
  offeredActions,
  type OverlaysModel,
} from "./model";

type Json = Record<string, unknown>;

const isRecord = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

// One line for a source's view: its value, its leaders, its votes or its clock.
export function sourceSummary(t: T, view: unknown): string {
  if (!isRecord(view)) return "—";
  if (Array.isArray(view.top)) {
    const rows = view.top.filter(isRecord).slice(0, 3);
    return rows.length === 0
      ? t("agent:overlays.live.no_rows")
      : rows.map((row) => `${row.rank}. ${String(row.nickname ?? "")} (${num(row.value)})`).join(" · ");
  }
  if (Array.isArray(view.votes)) return `${view.votes.map(num).join(" / ")} (${num(view.total)})`;
  if (Array.isArray(view.items)) return t.count("agent:overlays.live.items", view.items.length);
  if (typeof view.state === "string") {
    const state = t(`agent:overlays.live.state.${view.state}`);
    return "remaining_ms" in view ? `${state} · ${Math.ceil(num(view.remaining_ms) / 1000)} s` : state;
  }
  if ("current" in view) return `${num(view.current)} / ${num(view.max)}`;
  if ("value" in view) return String(num(view.value));
  return "—";
}

// The sources of the built-in kinds, named in the catalogue; another package's own source is
// numbered by its place in the data.
const kSourceNames = [
  "board",
  "feed",
  "total",
  "last",
  "count",
  "viewers",
  "poll",
  "votes",
  "fight",
  "a",
  "b",
  "top_a",
  "top_b",
  "clock",
  "bids",
];

export function sourceLabel(t: T, name: string, index: number): string {
  return kSourceNames.includes(name)
    ? t(`agent:overlays.live.source.${name}`)
    : t("agent:overlays.live.source.other", { n: index + 1 });
}

function actionLabel(kind: Kind, lang: string, action: KindAction): string {
  return kindText(kind, lang, `actions.${action.id}`, action.id);
}

interface LivePanelProps {
  view: ConfigView;
  id: number;
  model: OverlaysModel;
  onClose(): void;
}

export function LivePanel({ view, id, model, onClose }: LivePanelProps) {
  const t = useT();
  const lang = useLanguage();
  const { ipc } = useServices();
  const overlay = view.items.find((item) => item.id === id);
  const kind = overlay === undefined ? undefined : findKind(view, overlay.kind);
  const [snapshot, setSnapshot] = useState<unknown>(null);
  const [asking, setAsking] = useState<KindAction | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<CommandError | null>(null);

  useEffect(() => {
    let live = true;
    const load = async () => {
      const [answer, error] = await attempt(() => model.state(id));
      if (!live) return;
      if (error === null) setSnapshot(answer);
    };
    const stop = ipc.listen("overlays:changed", () => void load());
    void load();
    return () => {
      live = false;
      void stop.then((unlisten) => unlisten());
    };
  }, [ipc, model, id]);

  if (overlay === undefined || kind === undefined) {
    return null;
  }
  const run = async (action: KindAction) => {
    setBusy(true);
    const [answer, error] = await attempt(() => model.action(id, action.id));
    setBusy(false);
    setAsking(null);
    setFailure(error);
    if (error === null) setSnapshot(answer);
  };
  const press = (action: KindAction) => (action.confirm ? setAsking(action) : void run(action));
  const actions = offeredActions(kind, overlay.params, snapshot);
  const data = isRecord(snapshot) && isRecord(snapshot.data) ? snapshot.data : null;
  const round = isRecord(snapshot) && isRecord(snapshot.round) ? num(snapshot.round.n) : 0;
  const liveActive = isRecord(snapshot) && isRecord(snapshot.live) && snapshot.live.active === true;
  const actionRefused = failure?.fields?.some((field) => field.field === "action") === true;

  return (
    <div class="qv-overlay-live" data-testid="overlay-live-panel" data-overlay={id}>
      <h2>
        {t("agent:overlays.live.title")} · {overlay.name !== "" ? overlay.name : kindText(kind, lang, "name", kind.id)}
      </h2>
      {kind.actions.length > 0 && (
        <div class="qv-overlay-actions" data-testid="overlay-actions">
          {actions.length === 0 && <p class="qv-overlay-help">{t("agent:overlays.live.no_actions")}</p>}
          {actions.map((action) => (
            <button
              key={action.id}
              type="button"
              class={action.primary ? "qv-button" : "qv-button qv-button-quiet"}
              data-action={action.id}
              data-primary={action.primary}
              disabled={busy}
              onClick={() => press(action)}
            >
              {actionLabel(kind, lang, action)}
            </button>
          ))}
        </div>
      )}
      {actionRefused ? (
        <p class="qv-form-error" role="alert" data-testid="form-error" data-code={failure?.code}>
          {t("agent:overlays.invalid.action")}
        </p>
      ) : (
        <FormError error={failure} />
      )}
      <h3>{t("agent:overlays.live.snapshot")}</h3>
      {data === null ? (
        <p class="qv-notice" data-testid="overlay-no-snapshot">
          {t("agent:overlays.live.no_snapshot")}
        </p>
      ) : (
        <>
          <p class="qv-overlay-meta" data-testid="overlay-live-state" data-live={liveActive}>
            {liveActive ? t("agent:overlays.live.on_air") : t("agent:overlays.live.off_air")} ·{" "}
            {t("agent:overlays.live.round", { n: round })}
          </p>
          <dl class="qv-overlay-data" data-testid="overlay-data">
            {Object.entries(data).map(([name, source], index) => (
              <div key={name} data-source={name}>
                <dt>{sourceLabel(t, name, index)}</dt>
                <dd>{sourceSummary(t, source)}</dd>
              </div>
            ))}
          </dl>
          <details>
            <summary>{t("agent:overlays.live.raw")}</summary>
            <pre data-testid="overlay-snapshot-json">{JSON.stringify(snapshot, null, 2)}</pre>
          </details>
        </>
      )}
      <div class="qv-overlay-buttons">
        <button type="button" class="qv-button qv-button-quiet" onClick={onClose}>
          {t("agent:overlays.live.close")}
        </button>
      </div>
      <Dialog
        open={asking !== null}
        title={asking === null ? "" : actionLabel(kind, lang, asking)}
        onClose={() => setAsking(null)}
        testId="overlay-action-dialog"
      >
        <p>{t("agent:overlays.live.confirm", { action: asking === null ? "" : actionLabel(kind, lang, asking) })}</p>
        <div class="qv-dialog-actions">
          <button
            type="button"
            class="qv-button"
            data-testid="overlay-action-yes"
            disabled={busy}
            onClick={() => asking !== null && void run(asking)}
          >
            {t("agent:overlays.live.confirm_yes")}
          </button>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-autofocus
            disabled={busy}
            onClick={() => setAsking(null)}
          >
            {t("agent:overlays.cancel")}
          </button>
        </div>
      </Dialog>
    </div>
  );
}
