// ui/src/capture/_components/connect_panel.tsx - what to capture (the own live, or another
// account's live by its handle), start and stop, and the TikTok login in the agent's Chrome.
// While a session runs the form shows what it captures, not what was last picked on this screen.
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { type CaptureStatusView, isRunning } from "../_hooks/use_capture_status";
import type { Connect, ConnectState } from "../_hooks/use_connect";

export function ConnectPanel({
  status,
  state,
  connect,
}: {
  status: CaptureStatusView;
  state: ConnectState;
  connect: Connect;
}) {
  const t = useT();
  const running = isRunning(status.state);
  const idle = state.busy === null;
  const observer = running ? status.observer : state.mode === "observer";
  const handle = running ? (status.uniqueId ?? "") : state.handle;
  const submit = (event: Event) => {
    event.preventDefault();
    void connect.start();
  };
  return (
    <form class="qv-capture-connect" data-testid="capture-connect" onSubmit={submit} noValidate>
      <h2>{t("agent:capture.connect.title")}</h2>
      <fieldset class="qv-capture-modes" disabled={running}>
        <legend>{t("agent:capture.connect.mode")}</legend>
        <label class="qv-field-check">
          <input
            type="radio"
            name="capture-mode"
            value="own"
            checked={!observer}
            onChange={() => connect.setMode("own")}
          />
          {t("agent:capture.connect.own")}
        </label>
        <label class="qv-field-check">
          <input
            type="radio"
            name="capture-mode"
            value="observer"
            checked={observer}
            disabled={!status.observerAllowed}
            onChange={() => connect.setMode("observer")}
          />
          {t("agent:capture.connect.observer")}
        </label>
      </fieldset>
      {observer && (
        <div class="qv-field">
          <label for="capture-handle">{t("agent:capture.connect.handle")}</label>
          <input
            id="capture-handle"
            value={handle}
            autocomplete="off"
            spellcheck={false}
            placeholder="@"
            disabled={running}
            onInput={(event) => connect.setHandle((event.currentTarget as HTMLInputElement).value)}
          />
        </div>
      )}
      <p class="qv-actions">
        <button type="submit" class="qv-button" data-testid="capture-start" disabled={running || !idle}>
          {t(state.busy === "start" ? "agent:capture.connect.starting" : "agent:capture.connect.start")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="capture-stop"
          disabled={!running || !idle}
          onClick={() => void connect.stop()}
        >
          {t(state.busy === "stop" ? "agent:capture.connect.stopping" : "agent:capture.connect.stop")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="capture-open-login"
          disabled={running || !idle}
          onClick={() => void connect.openLogin()}
        >
          {t("agent:capture.connect.open_login")}
        </button>
      </p>
      {state.busy === "login" && <p class="qv-muted">{t("agent:capture.connect.login_waiting")}</p>}
      {state.login !== null && (
        <p class="qv-muted" data-testid="capture-login">
          {state.login.account === null
            ? t("agent:capture.connect.login_none")
            : t("agent:capture.connect.login_done", { uniqueId: state.login.account.uniqueId })}
        </p>
      )}
      <FormError error={state.error} />
      {state.error !== null && state.error.checked.length > 0 && (
        <div class="qv-muted" data-testid="capture-checked">
          <p>{t("agent:capture.chrome_checked")}</p>
          <ul>
            {state.error.checked.map((path) => (
              <li key={path}>{path}</li>
            ))}
          </ul>
        </div>
      )}
    </form>
  );
}
