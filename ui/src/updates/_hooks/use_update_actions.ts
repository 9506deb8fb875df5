// ui/src/updates/_hooks/use_update_actions.ts - "install now" (`updates_install_now`): the agent
// installs the release it found, or checks first; the command only starts that work, whose
// progress arrives as update states. A refusal shows as a toast.
import { useRef, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { toCommandError } from "../../shared/ipc";
import { updatesInstallNow } from "../ipc";

export interface UpdateActions {
  installNow(): Promise<void>;
  // True while the command is on its way; a second request meanwhile is dropped.
  starting: boolean;
}

export function useUpdateActions(): UpdateActions {
  const { ipc, toasts } = useServices();
  const [starting, setStarting] = useState(false);
  const inFlight = useRef(false);
  const installNow = async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setStarting(true);
    try {
      await updatesInstallNow(ipc);
    } catch (error) {
      toasts.error(toCommandError(error));
    } finally {
      inFlight.current = false;
      setStarting(false);
    }
  };
  return { installNow, starting };
}
