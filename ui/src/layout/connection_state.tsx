// ui/src/layout/connection_state.tsx - the frame's view of the cloud connection: a pill, the
// countdown to the next attempt and "retry now" (`connectivity_retry`).
import { useServices } from "../app/services_context";
import { useT } from "../shared/i18n_context";
import { StatusPill } from "./_components/status_pill";
import { useNow } from "../shared/use_now";
import { secondsToRetry, useConnectivity } from "./_hooks/use_connectivity";

export function ConnectionState() {
  const t = useT();
  const { ipc, toasts } = useServices();
  const status = useConnectivity().value;
  const waiting = status !== null && status.state !== "online";
  const now = useNow(waiting);
  if (status === null) {
    return null;
  }
  const seconds = secondsToRetry(status, now);
  const tone = status.state === "online" ? "ok" : status.state === "connecting" ? "busy" : "error";
  const retry = () => ipc.invoke("connectivity_retry").catch((error) => toasts.error(error));
  return (
    <div class="qv-connection" data-testid="connection" data-state={status.state}>
      <StatusPill tone={tone} label={t(`agent:shell.connection.${status.state}`)} />
      {seconds !== null && (
        <>
          <span class="qv-muted">{t("agent:shell.connection.next_retry", { seconds })}</span>
          <button type="button" class="qv-link-button" onClick={() => void retry()}>
            {t("agent:shell.connection.retry_now")}
          </button>
        </>
      )}
    </div>
  );
}
