// ui/src/games/_components/game_card.tsx - one game of the catalogue: its name and platform, its
// play address (`games_open_play` {gameId}) for a Roblox game, its kit (install with progress,
// open, folder, uninstall) for the others, the live's game and the way to its editors.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useLanguage, useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";
import { openKitFolder, openKitGame } from "../../shared/open_kit";
import { actionName, type GameSummary } from "../_hooks/games_model";
import { gameKitTarget, kitStatus, needsFolder, progressPercent } from "../_hooks/kit_model";
import type { Kits, KitsState } from "../_hooks/use_kits";
import type { LiveGame, LiveGameState } from "../_hooks/use_live_game";
import { EditorFrame } from "./editor_frame";
import { KitLocation } from "./kit_location";

export interface GameCardProps {
  game: GameSummary;
  rulesEditor: boolean;
  kits: Kits;
  kitsState: KitsState;
  live: LiveGame;
  liveState: LiveGameState;
}

function KitPanel({ game, kits, kitsState }: Pick<GameCardProps, "game" | "kits" | "kitsState">) {
  const t = useT();
  const { ipc } = useServices();
  const [folder, setFolder] = useState<string | null>(null);
  const [openError, setOpenError] = useState<CommandError | null>(null);
  const [removed, setRemoved] = useState<{ removed: number; kept: number } | null>(null);
  const target = gameKitTarget(game);
  if (target === null) return null;
  const installed = kitsState.installed[game.game_id];
  const busy = kitsState.busy.includes(game.game_id);
  const status = kitStatus(game, installed, busy);
  const progress = kitsState.progress[game.game_id];

  const install = async () => {
    setRemoved(null);
    await kits.install(game.game_id, needsFolder(target) ? folder : null);
  };
  const uninstall = async () => {
    const outcome = await kits.uninstall(game.game_id);
    if (outcome !== null) setRemoved({ removed: outcome.removed.length, kept: outcome.kept.length });
  };
  const open = async (run: typeof openKitGame) => setOpenError(await run(ipc, game.game_id));

  return (
    <div class="qv-kit" data-testid="kit-panel" data-status={status}>
      {status === "no_release" && <p class="qv-muted">{t("games:kit.errors.no_release")}</p>}
      {status === "installing" && (
        <p data-testid="kit-progress" data-phase={progress?.phase ?? "downloading"}>
          <progress max={100} value={progress === undefined ? 0 : progressPercent(progress)} />{" "}
          {t(`games:kit.progress.${progress?.phase ?? "downloading"}`, {
            percent: progress === undefined ? 0 : progressPercent(progress),
          })}
        </p>
      )}
      {installed !== undefined && status !== "installing" && (
        <p data-testid="kit-installed">{t("games:kit.status.installed", { version: installed.version })}</p>
      )}
      {installed !== undefined && installed.conflicts.length > 0 && (
        <p class="qv-note">{t("games:kit.conflicts", { files: installed.conflicts.join(", ") })}</p>
      )}
      {(status === "available" || status === "update") && needsFolder(target) && target !== "web" && (
        <KitLocation
          gameId={game.game_id}
          target={target}
          kits={kits}
          state={kitsState}
          folder={folder}
          onFolder={setFolder}
        />
      )}
      <p class="qv-actions">
        {(status === "available" || status === "update") && (
          <button type="button" class="qv-button" data-testid="kit-install" onClick={() => void install()}>
            {t(status === "update" ? "games:kit.actions.update" : "games:kit.actions.install")}
          </button>
        )}
        {installed !== undefined && !busy && installed.target === "web" && (
          <button type="button" class="qv-button" data-testid="kit-open" onClick={() => void open(openKitGame)}>
            {t("games:kit.actions.open")}
          </button>
        )}
        {installed !== undefined && !busy && (
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="kit-folder-open"
            onClick={() => void open(openKitFolder)}
          >
            {t("games:kit.actions.open_folder")}
          </button>
        )}
        {installed !== undefined && !busy && (
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="kit-uninstall"
            onClick={() => void uninstall()}
          >
            {t("games:kit.actions.uninstall")}
          </button>
        )}
      </p>
      {removed !== null && (
        <p class="qv-note" role="status" data-testid="kit-removed">
          {t("games:kit.uninstalled", { removed: removed.removed, kept: removed.kept })}
        </p>
      )}
      <FormError error={kitsState.errors[game.game_id] ?? openError} />
    </div>
  );
}

export function GameCard({ game, rulesEditor, kits, kitsState, live, liveState }: GameCardProps) {
  const t = useT();
  const lang = useLanguage();
  const { ipc } = useServices();
  const [playError, setPlayError] = useState<CommandError | null>(null);
  const play = async () => {
    try {
      await ipc.invoke<unknown>("games_open_play", { gameId: game.game_id });
      setPlayError(null);
    } catch (raw) {
      setPlayError(toCommandError(raw));
    }
  };
  const isLiveGame = liveState.gameId === game.game_id;
  return (
    <article
      class="qv-card qv-game-card"
      data-testid="game-card"
      data-game={game.game_id}
      data-platform={game.platform}
    >
      {game.cover !== null && <img class="qv-game-cover" src={game.cover.url} alt="" />}
      <h2>{game.name}</h2>
      <p class="qv-muted">
        {t(`games:platforms.${game.platform}`)}
        {game.actions.length > 0 && <> · {game.actions.map((action) => actionName(action, lang)).join(", ")}</>}
      </p>
      {game.platform === "roblox" && (
        <p class="qv-actions">
          <button type="button" class="qv-button" data-testid="game-play" onClick={() => void play()}>
            {t("games:list.card.play")}
          </button>
        </p>
      )}
      <FormError error={playError} />
      <KitPanel game={game} kits={kits} kitsState={kitsState} />
      <p class="qv-actions">
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="game-live"
          aria-pressed={isLiveGame}
          disabled={liveState.saving}
          onClick={() => void live.choose(isLiveGame ? null : game.game_id)}
        >
          {t(isLiveGame ? "games:list.card.live_game_on" : "games:list.card.live_game")}
        </button>
      </p>
      <EditorFrame gameId={game.game_id} rulesEditor={rulesEditor} />
    </article>
  );
}
