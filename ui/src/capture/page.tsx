// ui/src/capture/page.tsx - the "live" screen, a live without a game: the capture session's
// status, the connect panel, the live profile that acts and the live activity list.
import "../styles/capture.css";
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import { ConnectPanel } from "./_components/connect_panel";
import { EventFeed } from "./_components/event_feed";
import { LiveProfilePick } from "./_components/live_profile_pick";
import { StatusBanner } from "./_components/status_banner";
import { readCaptureStatus, useCaptureStatus } from "./_hooks/use_capture_status";
import { useConnect } from "./_hooks/use_connect";
import { useEventFeed } from "./_hooks/use_event_feed";

export function CapturePage() {
  const t = useT();
  const [state, model] = useCaptureStatus();
  const [connectState, connect] = useConnect(model);
  const items = useEventFeed();
  const status = state.value ?? readCaptureStatus(null);
  return (
    <section class="qv-card qv-capture" data-testid="capture-page">
      <h1>{t("agent:shell.nav.live")}</h1>
      <FormError error={state.error} />
      <div class="qv-capture-layout">
        <div class="qv-capture-side">
          <StatusBanner status={status} />
          <ConnectPanel status={status} state={connectState} connect={connect} />
          <LiveProfilePick />
        </div>
        <EventFeed items={items} />
      </div>
    </section>
  );
}
