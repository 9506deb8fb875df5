// ui/src/metrics/_hooks/use_csv_export.ts - saving a CSV export: a toast with the file's name when
// it is saved, the error's own toast ("metrics:export.toast.incomplete", ".write_failed", ...)
// when it fails, nothing when the dialog was dismissed.
import { useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { toCommandError } from "../../shared/ipc";
import { type ExportRequest, metricsIpc } from "./ipc";

export function useCsvExport(): [boolean, (request: ExportRequest) => Promise<void>] {
  const { ipc, toasts } = useServices();
  const [busy, setBusy] = useState(false);
  const run = async (request: ExportRequest) => {
    setBusy(true);
    try {
      const outcome = await metricsIpc(ipc).exportCsv(request);
      if (outcome.status === "saved") toasts.push("success", "metrics:export.saved", { file: outcome.file_name });
    } catch (raw) {
      toasts.error(toCommandError(raw));
    } finally {
      setBusy(false);
    }
  };
  return [busy, run];
}
