// ui/src/games/_components/editor_frame.tsx - the way from a game to its rules editor
// ("#/rules/<id>", when the user's flags turn the editor on) and to its controls
// ("#/controls/<id>").
import { useT } from "../../shared/i18n_context";
import { gameRouteHash } from "../../shared/routes";

export function EditorFrame({ gameId, rulesEditor }: { gameId: string; rulesEditor: boolean }) {
  const t = useT();
  return (
    <p class="qv-actions qv-game-editors" data-testid="game-editors">
      {rulesEditor && (
        <a class="qv-button qv-button-quiet" href={gameRouteHash("rules", gameId)} data-testid="game-rules">
          {t("games:list.card.rules")}
        </a>
      )}
      <a class="qv-button qv-button-quiet" href={gameRouteHash("controls", gameId)} data-testid="game-controls">
        {t("games:list.card.controls")}
      </a>
    </p>
  );
}
