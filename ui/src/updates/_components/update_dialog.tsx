// ui/src/updates/_components/update_dialog.tsx - the notice of a new release ("updates://notice"):
// its version and date, "postpone" (`updates_postpone`) and "later", which only closes it.
import { useEffect, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { Dialog } from "../../components/ui/dialog";
import { formatDateTime } from "../../shared/format_time";
import { useLanguage, useT } from "../../shared/i18n_context";
import { toCommandError } from "../../shared/ipc";
import { readNotice, type UpdateNotice, updatesPostpone } from "../ipc";

export function UpdateDialog() {
  const t = useT();
  const lang = useLanguage();
  const { ipc, toasts } = useServices();
  const [notice, setNotice] = useState<UpdateNotice | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void ipc
      .listen("updates://notice", (payload) => setNotice(readNotice(payload)))
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      });
    return () => {
      gone = true;
      stop?.();
    };
  }, [ipc]);

  const postpone = async () => {
    setBusy(true);
    try {
      await updatesPostpone(ipc);
      setNotice(null);
    } catch (error) {
      toasts.error(toCommandError(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open={notice !== null}
      title={t("agent:updates.notice.title")}
      onClose={() => setNotice(null)}
      testId="update-dialog"
    >
      {notice !== null && (
        <>
          <p data-testid="update-dialog-version">{t("agent:updates.notice.body", { version: notice.version })}</p>
          {notice.pubDate !== null && (
            <p>{t("agent:updates.notice.date", { date: formatDateTime(lang, notice.pubDate) })}</p>
          )}
          <div class="qv-dialog-actions">
            <button type="button" class="qv-button" onClick={() => setNotice(null)} data-autofocus>
              {t("agent:updates.notice.later")}
            </button>
            <button
              type="button"
              class="qv-button"
              disabled={busy}
              onClick={() => void postpone()}
              data-testid="update-postpone"
            >
              {t("agent:updates.notice.postpone")}
            </button>
          </div>
        </>
      )}
    </Dialog>
  );
}
